// The source in a link's fragment: its UTF-8 bytes compressed (zlib, whose
// checksum finds a changed link), in base64url, after a version mark. No
// server sees the fragment.
const mark = 'source=k1.';

function toBase64Url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error('it holds no source');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// All a stream gives, refused past `limit` bytes; the stream's failure
// rejects, with nothing left unhandled.
async function readAll(transform, input, limit) {
  const writer = transform.writable.getWriter();
  writer.write(input).catch(() => {});
  writer.close().catch(() => {});
  const reader = transform.readable.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel().catch(() => {});
      throw new Error(`its source is longer than ${limit} bytes`);
    }
    chunks.push(value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    all.set(chunk, at);
    at += chunk.length;
  }
  return all;
}

export async function encodeSource(source) {
  const bytes = new TextEncoder().encode(source);
  return mark + toBase64Url(await readAll(new CompressionStream('deflate'), bytes, Infinity));
}

// Whether the fragment (without its "#") carries a source.
export function holdsSource(fragment) {
  return fragment.startsWith('source=');
}

// The source of a fragment made by encodeSource, as the address bar holds
// it; throws with the reason when it was cut short or changed.
export async function decodeSource(encoded, limit) {
  let fragment;
  try {
    fragment = decodeURIComponent(encoded);
  } catch {
    throw new Error('it is cut short or has been changed');
  }
  if (!fragment.startsWith(mark)) throw new Error('it is of no known form');
  const packed = fromBase64Url(fragment.slice(mark.length));
  let bytes;
  try {
    bytes = await readAll(new DecompressionStream('deflate'), packed, limit);
  } catch (error) {
    if (/longer than/.test(error.message)) throw error;
    throw new Error('it is cut short or has been changed');
  }
  try {
    return new TextDecoder('utf-8', {fatal: true}).decode(bytes);
  } catch {
    throw new Error('it holds no text');
  }
}
