// The web page build in Debian's Chromium, headless, used as a person would
// use it: the first picture, a click on the shell's Notes button, typing, a
// drag, F1, "*", Escape and the panic screen's QR code, two dropped apps, a
// reload that keeps the folder, an older copy of the page whose save must
// not overwrite a newer one's, the reset control, each way a load can find
// the folder in the browser's storage; then the playground: a
// dropped .kasm (and files it must refuse), problems that are kpsasm's own,
// Run, the inspector, downloads and a share link's round trip (and links cut
// short or changed). Every picture in the canvas must equal what keplets-run
// draws after the same input, and the page must show the first one at two
// times, every pixel a square of its colour. The page may make no request
// outside its own folder and may log no error or warning.
//
// usage: node web/test/web_test.mjs SITE_DIR RELEASE_DIR [--figures]
//   SITE_DIR     the built page folder (build-web/site)
//   RELEASE_DIR  the native build with keplets-run, kpsasm and run/
//   --figures    also measure passes per second against keplets-run's, the
//                time to the first picture, the time from Run to the app's
//                first picture, and the folder's size
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const [siteArg, releaseArg, ...options] = process.argv.slice(2);
if (!siteArg || !releaseArg) {
  console.error('usage: node web_test.mjs SITE_DIR RELEASE_DIR [--figures]');
  process.exit(2);
}
const site = path.resolve(siteArg);
const release = path.resolve(releaseArg);
const figures = options.includes('--figures');
const chromium = process.env.KEPLETS_CHROMIUM || '/usr/bin/chromium';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'keplets-web-'));
// The viewport shows 800 x 600 and 640 x 480 at two times, so that the
// mapping of the pointer through the scaling is tested too.
const viewport = {
  width: 1700,
  height: 1320
};
const settle = 1500;  // passes keplets-run gives the apps after each input
const patienceMs = 15000;

let step = 'setting up';
function say(text) {
  console.log(`web_test: ${text}`);
}
function begin(name) {
  step = name;
  say(`-- ${name}`);
}
function fail(text) {
  throw new Error(`in step '${step}': ${text}`);
}

// --- A static server for the site, under a folder of its own ----------------

const base = '/keplets/';
const types = {
  '.html': 'text/html',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};
const outside = [];  // requests the page made outside its folder
// Milliseconds the server holds keplets.wasm back: a slow connection, with
// which the stored folder comes in before the system's code.
let codeDelayMs = 0;
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://localhost');
  if (!url.pathname.startsWith(base)) {
    outside.push(url.pathname);
    response.writeHead(404).end();
    return;
  }
  const file = path.join(site, path.normalize(url.pathname.slice(base.length) || 'index.html'));
  if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    outside.push(url.pathname);
    response.writeHead(404).end();
    return;
  }
  const send = () => {
    response.writeHead(
        200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  };
  if (codeDelayMs > 0 && file.endsWith('keplets.wasm'))
    setTimeout(send, codeDelayMs);
  else
    send();
});

// --- keplets-run, the reference ------------------------------------------

const runFolder = path.join(release, 'run');
const keplRun = path.join(release, 'keplets-run');
const kpsasm = path.join(release, 'kpsasm');

function copyRunFolder(to) {
  fs.rmSync(to, {recursive: true, force: true});
  fs.cpSync(runFolder, to, {recursive: true});
  fs.rmSync(path.join(to, 'ss', 'ss.bmp'), {force: true});
  fs.rmSync(path.join(to, 'debuglog.txt'), {force: true});
}

// keplets-run in a fresh copy of the run folder (plus extra files) after the
// events; its screen as RGB rows and its state.
function reference(name, events, passes, extra = {}) {
  const folder = path.join(work, `ref-${name}`);
  copyRunFolder(folder);
  for (const [file, bytes] of Object.entries(extra))
    fs.writeFileSync(path.join(folder, file), bytes);
  const eventsFile = path.join(work, `${name}.events`);
  fs.writeFileSync(eventsFile, events.map(([pass, line]) => `${pass} ${line}\n`).join(''));
  execFileSync(
      keplRun,
      [
        '--passes', String(passes), '--clock', '10', '--events', eventsFile, '--screenshot',
        path.join(work, `${name}.bmp`), '--dump-state', path.join(work, `${name}.json`)
      ],
      {cwd: folder, stdio: ['ignore', 'ignore', 'inherit']});
  return {
    picture: readBmp(fs.readFileSync(path.join(work, `${name}.bmp`))),
    state: JSON.parse(fs.readFileSync(path.join(work, `${name}.json`), 'utf8')),
  };
}

// A 32-bit BMP as the screenshot writes it, as rows of RGB from the top.
function readBmp(bytes) {
  const buffer = Buffer.from(bytes);
  if (buffer.toString('latin1', 0, 2) !== 'BM') fail('not a BMP file');
  const offset = buffer.readUInt32LE(10);
  const width = buffer.readInt32LE(18);
  const height = buffer.readInt32LE(22);
  if (buffer.readUInt16LE(28) !== 32) fail('not a 32-bit BMP');
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * width * 4;
    for (let x = 0; x < width; ++x) {
      const from = row + x * 4;
      const to = (y * width + x) * 3;
      rgb[to] = buffer[from + 2];
      rgb[to + 1] = buffer[from + 1];
      rgb[to + 2] = buffer[from];
    }
  }
  return {width, height, rgb};
}

function differingPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2])
      ++count;
  }
  return count;
}

// The screen point of the middle of a control, from a state dump.
function controlCentre(state, control) {
  const keplet = state.keplets.find((k) => k.index === control.keplet);
  const left = keplet.x1 + 1 + control.x;
  const top = keplet.y1 + (keplet.hasCaption === 1 ? 12 : 1) + control.y;
  return [left + Math.floor(control.width / 2), top + Math.floor(control.height / 2)];
}

function shellButton(state, text) {
  const button = state.controls.find((c) => c.program === 0 && c.type === 1 && c.text === text);
  if (!button) fail(`the shell has no button "${text}"`);
  return button;
}

// --- The page ----------------------------------------------------------------

async function canvasPicture(page) {
  const {width, height, data} = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 4) {
      text += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
    }
    return {width: canvas.width, height: canvas.height, data: btoa(text)};
  });
  return {width, height, rgb: Buffer.from(data, 'base64')};
}

async function waitFor(page, what, test) {
  const until = Date.now() + patienceMs;
  for (;;) {
    if (await page.evaluate(test)) return;
    if (Date.now() > until) fail(`waited ${patienceMs} ms for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Waits until the canvas shows the reference picture.
async function waitForPicture(page, name, expected) {
  const until = Date.now() + patienceMs;
  let shown;
  for (;;) {
    shown = await canvasPicture(page);
    const differ = differingPixels(shown, expected);
    if (differ === 0) return shown;
    if (Date.now() > until) {
      fail(
          `the canvas (${shown.width}x${shown.height}) differs from keplets-run's ${name} ` +
          `picture (${expected.width}x${expected.height}) in ${differ} pixels`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Where a screen pixel lies on the page, in the middle of its scaled square.
async function pagePoint(page, x, y) {
  const place = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const rect = canvas.getBoundingClientRect();
    return {left: rect.left, top: rect.top, scale: rect.width / canvas.width};
  });
  return [place.left + (x + 0.5) * place.scale, place.top + (y + 0.5) * place.scale];
}

async function click(page, x, y) {
  const [px, py] = await pagePoint(page, x, y);
  await page.mouse.move(px, py);
  await page.mouse.down();
  await new Promise((resolve) => setTimeout(resolve, 30));
  await page.mouse.up();
}

async function readPageFile(page, file) {
  const text = await page.evaluate((name) => {
    let bytes;
    try {
      bytes = Module.FS.readFile(name);
    } catch {
      return null;
    }
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192)
      text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return btoa(text);
  }, file);
  return text === null ? null : Buffer.from(text, 'base64');
}

async function dropFile(page, name, bytes, target = '#canvas') {
  await page.evaluate((fileName, data, selector) => {
    const transfer = new DataTransfer();
    const content = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    transfer.items.add(new File([content], fileName));
    document.querySelector(selector).dispatchEvent(new DragEvent('drop', {
      dataTransfer: transfer,
      bubbles: true,
      cancelable: true,
    }));
  }, name, Buffer.from(bytes).toString('base64'), target);
}

async function loadPage(page, url) {
  await page.goto(url, {waitUntil: 'load'});
  return firstPicture(page);
}

// Waits for the page's first picture. Returns when it went into the canvas
// and when the frame that paints it began, in milliseconds from the start of
// the navigation, with when the page's HTML and its code had come in.
async function firstPicture(page) {
  await waitFor(
      page, 'the first picture',
      () => window.keplets && window.keplets.firstPictureMs !== null &&
          window.keplets.firstFrameMs !== null);
  return page.evaluate(() => {
    const arrived = (name) =>
        performance.getEntriesByType('resource').find((e) => e.name.endsWith('/' + name));
    return {
      picture: window.keplets.firstPictureMs,
      painted: window.keplets.firstFrameMs ?? null,
      html: performance.getEntriesByType('navigation')[0].responseEnd,
      code: arrived('keplets.wasm')?.responseEnd ?? null,
    };
  });
}

function loadFigure(load) {
  const ms = (value) => (value === null ? '?' : value.toFixed(0));
  return `${ms(load.picture)} ms into the canvas, painted in the frame from ${
      ms(load.painted)} ms (the HTML in at ${ms(load.html)} ms, the code at ${ms(load.code)} ms)`;
}

// kpsasm's lines for a source in a file of that name, as it writes them.
function kpsasmMessages(name, source) {
  const folder = path.join(work, 'messages');
  fs.mkdirSync(folder, {recursive: true});
  fs.writeFileSync(path.join(folder, name), source);
  try {
    execFileSync(kpsasm, [name, '-o', 'out.kps'], {cwd: folder, stdio: ['ignore', 'ignore', 'pipe']});
    return '';
  } catch (error) {
    return error.stderr.toString();
  }
}

function assemble(name, source) {
  const sourceFile = path.join(work, `${name}.kasm`);
  const output = path.join(work, `${name}.kps`);
  fs.writeFileSync(sourceFile, source);
  execFileSync(kpsasm, [sourceFile, '-o', output], {stdio: 'inherit'});
  return fs.readFileSync(output);
}

// A small app that opens a Keplet with a line of text: proof that it ran.
function droppedApp(title) {
  return assemble(title, `main:
    PACE burst
    DIMINT at
    DIMINT size
    DIMSTR name
    DIMSTR line
    LET at 300
    LET size 220
    LET name ${title}
    KOPEN at at size size name name
    LET line "${title} runs"
    LET at 10
    TEXT at at line name
    HOLD
`);
}

// The playground's source and status line.
const editorText = (page) => page.evaluate(() => window.playground.view.state.doc.toString());
const statusText = (page) => page.evaluate(() => document.getElementById('status').textContent);
function setEditorText(page, text) {
  return page.evaluate((source) => {
    const view = window.playground.view;
    view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: source}});
  }, text);
}
async function waitForStatus(page, pattern) {
  await waitFor(page, `a status that matches ${pattern}`,
      new Function(`return ${pattern}.test(document.getElementById('status').textContent)`));
}
const programsShown = (page) => page.$$eval('#programs tbody tr',
    (rows) => rows.map((row) => Array.from(row.cells, (cell) => cell.textContent)));

// Resolves, in the page, at the first animation frame whose canvas shows the
// picture; the time of that frame.
function frameShowing(page, picture) {
  return page.evaluate((width, height, data) => new Promise((resolve) => {
    const expected = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const canvas = document.getElementById('canvas');
    const check = (now) => {
      if (canvas.width === width && canvas.height === height) {
        const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
        let same = true;
        for (let i = 0, j = 0; same && j < expected.length; i += 4, j += 3)
          same = pixels[i] === expected[j] && pixels[i + 1] === expected[j + 1] && pixels[i + 2] === expected[j + 2];
        if (same) return resolve(now);
      }
      requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }), picture.width, picture.height, picture.rgb.toString('base64'));
}

function folderBytes(folder) {
  let total = 0;
  for (const entry of fs.readdirSync(folder, {withFileTypes: true})) {
    const full = path.join(folder, entry.name);
    total += entry.isDirectory() ? folderBytes(full) : fs.statSync(full).size;
  }
  return total;
}

// Passes and frames per second of the page over a few seconds; the frames
// are counted by an animation-frame callback of the test's own.
async function measurePasses(page, seconds) {
  const reading = () => page.evaluate(() => {
    if (window.testFrames === undefined) {
      window.testFrames = 0;
      const count = () => {
        ++window.testFrames;
        requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
    }
    return [window.keplets.passes(), window.testFrames, performance.now()];
  });
  const first = await reading();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const last = await reading();
  const elapsed = (last[2] - first[2]) / 1000;
  return {passes: (last[0] - first[0]) / elapsed, frames: (last[1] - first[1]) / elapsed};
}

function keplRunPassesPerSecond(passes) {
  const folder = path.join(work, 'ref-speed');
  copyRunFolder(folder);
  const started = process.hrtime.bigint();
  execFileSync(keplRun, ['--passes', String(passes)], {cwd: folder, stdio: 'ignore'});
  return passes / (Number(process.hrtime.bigint() - started) / 1e9);
}

// --- The folder in the browser's storage ------------------------------------

const storedMark = 'keplets-folder-stored';

// Whether the page is loaded and shows its first picture; false while it
// loads (again).
async function pageReady(page) {
  try {
    return await page.evaluate(() => !!window.keplets && window.keplets.firstPictureMs !== null &&
        window.keplets.savesSettled());
  } catch {
    return false;  // between two documents
  }
}

async function settled(page, what) {
  const until = Date.now() + patienceMs;
  while (!(await pageReady(page))) {
    if (Date.now() > until) fail(`waited ${patienceMs} ms for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The folder as the page holds it (path and bytes, base64) and as the
// browser's storage holds it (paths).
function folderState(page) {
  return page.evaluate(async () => {
    const FS = Module.FS;
    const files = {};
    const walk = (at) => {
      for (const name of FS.readdir(at)) {
        if (name === '.' || name === '..') continue;
        const child = `${at}/${name}`;
        if (FS.isDir(FS.stat(child).mode)) {
          walk(child);
        } else {
          let text = '';
          for (const byte of FS.readFile(child)) text += String.fromCharCode(byte);
          files[child] = btoa(text);
        }
      }
    };
    walk('/keplets');
    const stored = await new Promise((resolve) => {
      let request;
      try {
        request = indexedDB.open('/keplets');
      } catch {
        return resolve(null);
      }
      request.onerror = () => resolve(null);
      request.onsuccess = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains('FILE_DATA')) return resolve([]);
        const keys = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
        keys.onsuccess = () => {
          db.close();
          resolve(keys.result.map(String).sort());
        };
      };
    });
    return {files, stored, mark: localStorage.getItem('keplets-folder-stored'),
            status: document.getElementById('status').textContent, saves: window.keplets.saves};
  });
}

// Loads the page in a browser context of its own (a storage of its own, as
// in a fresh browser) in each way a load can find the stored folder: none
// and no mark (the system starts on the shipped files at once), a folder
// and its mark (it is read first), a folder whose mark was removed (found
// after the start: the page loads again and reads it), and a storage that
// fails. Each shows keplets-run's first picture; the first two end with the
// same folder, which the other two keep.
async function storageCases(browser, url, startPicture, complaints) {
  const userFile = '/keplets/apps/user.kps';
  const userBytes = Buffer.from('a user\'s own file, kept through every load');
  const cases = [
    {name: 'nothing stored', setUp: []},
    {name: 'a stored folder', setUp: ['store']},
    {name: 'a stored folder without its mark', setUp: ['store', 'unmark'], loadsAgain: true},
    {name: 'a failing storage', failing: true, setUp: []},
    {name: 'a failing storage, marked', failing: true, setUp: ['mark']},
  ];
  const results = {};
  for (const storageCase of cases) {
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      page.on('pageerror', (error) => complaints.push(`${storageCase.name}: page error: ${error.message}`));
      let loads = 0;
      page.on('framenavigated', (frame) => {
        if (frame === page.mainFrame() && frame.url().startsWith(url)) ++loads;
      });
      if (storageCase.failing) {
        await page.evaluateOnNewDocument(() => {
          const refuse = () => {
            throw new DOMException('refused for the test', 'UnknownError');
          };
          Object.defineProperty(window, 'indexedDB', {value: {open: refuse}});
        });
      }
      await page.goto(url, {waitUntil: 'load'});
      await settled(page, `${storageCase.name}: the first load`);
      for (const step of storageCase.setUp) {
        await page.evaluate((stepName, file, data, mark) => {
          if (stepName === 'store') {
            Module.FS.writeFile(file, Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
            window.keplets.persist();
          } else if (stepName === 'unmark') {
            localStorage.removeItem(mark);
          } else {
            localStorage.setItem(mark, '1');
          }
        }, step, userFile, userBytes.toString('base64'), storedMark);
        await settled(page, `${storageCase.name}: ${step}`);
      }
      const loadsBefore = loads;
      if (storageCase.setUp.length > 0) {
        await page.reload({waitUntil: 'load'});
        await settled(page, `${storageCase.name}: the load`);
      }
      // A page that loads itself again does so at once.
      await new Promise((resolve) => setTimeout(resolve, 300));
      await settled(page, `${storageCase.name}: the load`);
      const state = await folderState(page);
      const again = loads - loadsBefore - (storageCase.setUp.length > 0 ? 1 : 0);
      if (again !== (storageCase.loadsAgain ? 1 : 0))
        fail(`${storageCase.name}: the page loaded itself ${again} more times`);
      await waitForPicture(page, `start-up with ${storageCase.name}`, startPicture);
      const hasUser = userFile in state.files;
      if (storageCase.setUp.includes('store')) {
        if (!hasUser || Buffer.compare(Buffer.from(state.files[userFile], 'base64'), userBytes) !== 0)
          fail(`${storageCase.name}: apps/user.kps is not the user's (the page holds ${
              Object.keys(state.files).join(' ')}; its user.kps ${
              JSON.stringify(Buffer.from(state.files[userFile] ?? '', 'base64').toString('latin1'))
                  .slice(0, 200)}; the storage ${state.stored.join(' ')}; mark ${
              state.mark}; status "${state.status}"; ${again} loads of its own)`);
        if (!state.stored.includes(userFile)) fail(`${storageCase.name}: apps/user.kps is no longer stored`);
      }
      if (storageCase.failing) {
        if (!/The folder could not be saved in this browser/.test(state.status))
          fail(`${storageCase.name}: the page says "${state.status}"`);
      } else {
        if (state.mark !== '1') fail(`${storageCase.name}: the folder is not marked as stored`);
        const shipped = Object.keys(state.files).filter((f) => f !== userFile);
        if (!shipped.every((f) => state.stored.includes(f)))
          fail(`${storageCase.name}: the storage holds ${state.stored.join(' ')}`);
      }
      delete state.files[userFile];
      results[storageCase.name] = state;
    } finally {
      await context.close();
    }
  }
  // The system's own files as the plain path, which reads the storage
  // first, has them.
  const listing = (state) => JSON.stringify(Object.entries(state.files).sort());
  const plain = listing(results['a stored folder']);
  for (const [name, state] of Object.entries(results)) {
    if (listing(state) !== plain) fail(`${name}: the folder differs from a stored one's`);
  }
  say(`the stored folder's ${cases.length} cases: the same folder and picture in each`);
}

// --- The test ----------------------------------------------------------------

async function main() {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}${base}index.html`;
  const args = [
    '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    // A container's small /dev/shm would starve the renderer.
    '--disable-dev-shm-usage', `--window-size=${viewport.width},${viewport.height}`
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args,
    userDataDir: path.join(work, 'profile'),
    defaultViewport: viewport,
  });
  const complaints = [];
  try {
    const page = await browser.newPage();
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === 'warn') {
        complaints.push(`console ${message.type()}: ${message.text()}`);
      }
    });
    page.on('pageerror', (error) => complaints.push(`page error: ${error.message}`));
    page.on('requestfailed', (request) => complaints.push(`request failed: ${request.url()}`));
    page.on('request', (request) => {
      const target = request.url();
      if (!target.startsWith(url.slice(0, url.lastIndexOf('/') + 1)) &&
          !/^(data|blob):/.test(target)) {
        outside.push(target);
      }
    });

    begin('the first picture equals keplets-run\'s start-up');
    const loads = [['in a fresh browser', await loadPage(page, url)]];
    const start = reference('start', [], 20);
    const first = await canvasPicture(page);
    const differ = differingPixels(first, start.picture);
    if (differ !== 0) fail(`the first picture differs from keplets-run's in ${differ} pixels`);
    const scale = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      return [
        canvas.getBoundingClientRect().width / canvas.width, getComputedStyle(canvas).imageRendering
      ];
    });
    if (scale[0] !== 2 || scale[1] !== 'pixelated')
      fail(`the canvas shows at ${scale[0]} times, ${scale[1]}`);
    // What the page shows: every screen pixel a square of 2 x 2 of its colour.
    const shownPng = path.join(work, 'first-shown.png');
    await (await page.$('#canvas')).screenshot({path: shownPng});
    const shownRgb =
        execFileSync('convert', [shownPng, '-depth', '8', 'rgb:-'], {maxBuffer: 1 << 26});
    const scaledBack = {width: 800, height: 600, rgb: Buffer.alloc(800 * 600 * 3)};
    let unevenSquares = 0;
    for (let y = 0; y < 600; ++y) {
      for (let x = 0; x < 800; ++x) {
        const at = (dy, dx) => ((2 * y + dy) * 1600 + 2 * x + dx) * 3;
        for (let c = 0; c < 3; ++c) scaledBack.rgb[(y * 800 + x) * 3 + c] = shownRgb[at(0, 0) + c];
        for (const [dy, dx] of [[0, 1], [1, 0], [1, 1]]) {
          if (shownRgb.compare(shownRgb, at(0, 0), at(0, 0) + 3, at(dy, dx), at(dy, dx) + 3) !== 0)
            ++unevenSquares;
        }
      }
    }
    if (shownRgb.length !== 1600 * 1200 * 3 || unevenSquares > 0) {
      fail(`the page does not show the canvas as 2 x 2 squares (${unevenSquares} uneven, ${
          shownRgb.length} bytes)`);
    }
    const shownDiffer = differingPixels(scaledBack, start.picture);
    if (shownDiffer !== 0)
      fail(`the page shows the first picture with ${shownDiffer} pixels unlike keplets-run's`);
    say(`first picture after ${
        loads[0][1].picture.toFixed(0)} ms, 800x600 shown at 2 times, pixelated`);
    const logBefore = (await readPageFile(page, '/keplets/debuglog.txt'))?.length ?? 0;

    begin('a click on the shell\'s Notes button opens Notes');
    const events = [];
    let pass = 20;
    const [nx, ny] = controlCentre(start.state, shellButton(start.state, 'Notes'));
    events.push([pass, `mouse ${nx} ${ny} 1`], [pass + 1, `mouse ${nx} ${ny} 0`]);
    pass += settle;
    const notes = reference('notes', events, pass);
    if (!notes.state.keplets.some((k) => k.title === 'Notes')) fail('keplets-run opened no Notes');
    await click(page, nx, ny);
    await waitForPicture(page, 'Notes', notes.picture);

    begin('typed text shows in Notes');
    const typed = 'Hello Keplets 42';
    events.push([pass, `text ${typed}`]);
    pass += settle;
    const typing = reference('typed', events, pass);
    await page.keyboard.type(typed, {delay: 10});
    await waitForPicture(page, 'typed', typing.picture);

    begin('Notes follows a drag of its caption bar');
    const notesBefore = typing.state.keplets.find((k) => k.title === 'Notes');
    const grab = [Math.floor((notesBefore.x1 + notesBefore.x2) / 2), notesBefore.y1 + 6];
    const drop = [grab[0] + 60, grab[1] + 40];
    events.push([pass, `mouse ${grab[0]} ${grab[1]} 1`]);
    for (let i = 1; i <= 4; ++i) {
      const at = grab.map((g, axis) => g + Math.round(((drop[axis] - g) * i) / 4));
      events.push([pass + i, `mouse ${at[0]} ${at[1]} 1`]);
    }
    events.push([pass + 5, `mouse ${drop[0]} ${drop[1]} 0`]);
    pass += settle;
    const dragged = reference('dragged', events, pass);
    const notesAfter = dragged.state.keplets.find((k) => k.title === 'Notes');
    if (notesAfter.x1 !== notesBefore.x1 + 60 || notesAfter.y1 !== notesBefore.y1 + 40) {
      fail(`keplets-run did not drag Notes from (${grab}) to (${drop})`);
    }
    const [gx, gy] = await pagePoint(page, ...grab);
    await page.mouse.move(gx, gy);
    await page.mouse.down();
    for (let i = 1; i <= 4; ++i) {
      const [px, py] = await pagePoint(
          page, ...grab.map((g, axis) => g + Math.round(((drop[axis] - g) * i) / 4)));
      await page.mouse.move(px, py);
      await new Promise((resolve) => setTimeout(resolve, 40));
    }
    await page.mouse.up();
    await waitForPicture(page, 'dragged', dragged.picture);

    begin('F1 switches to 640 x 480 and the canvas follows');
    events.push([pass, 'key 255 59']);
    pass += settle;
    const small = reference('f1', events, pass);
    await page.keyboard.press('F1');
    await waitForPicture(page, 'F1', small.picture);
    const shown = await page.evaluate(() => {
      const rect = document.getElementById('canvas').getBoundingClientRect();
      return [rect.width, rect.height];
    });
    if (shown[0] !== 1280 || shown[1] !== 960)
      fail(`640x480 shows as ${shown[0]}x${shown[1]}, not 1280x960`);

    begin('"*" writes ./ss/ss.bmp, equal to the canvas, and offers it');
    await page.keyboard.press('*');
    await waitFor(page, 'the screenshot', () => window.keplets.screenshots > 0);
    const shotBytes = await readPageFile(page, '/keplets/ss/ss.bmp');
    const shot = readBmp(shotBytes);
    const canvasNow = await canvasPicture(page);
    if (differingPixels(shot, canvasNow) !== 0) fail('ss.bmp differs from the canvas');
    const offered = await page.evaluate(() => {
      const link = document.getElementById('screenshot');
      return !link.hidden && link.href.startsWith('blob:') && link.download === 'ss.bmp';
    });
    if (!offered) fail('the page offers no download of ss.bmp');

    begin('Escape shows the panic screen, whose QR code reads the code-2 text');
    await page.keyboard.press('Escape');
    await waitFor(page, 'the panic screen', () => window.keplets.ended);
    const lines =
        await page.$$eval('#text-screen div', (rows) => rows.map((r) => r.textContent.trimEnd()));
    if (lines.length !== 25) fail(`the text screen has ${lines.length} rows`);
    if (lines[0] !== 'DOS Keplets (Version: 0.0 build 0011)' || lines[1] !== 'Kernel Panic!') {
      fail(`the panic screen opens with '${lines[0]}', '${lines[1]}'`);
    }
    if (lines[2] !== '\u2588'.repeat(27) || lines[16] !== '\u2580'.repeat(27))
      fail('no QR frame on the text screen');
    // The header in light grey on black, the frame in bright white.
    const colours = await page.$$eval('#text-screen div', (rows) => [0, 2].map((row) => {
      const style = getComputedStyle(rows[row].firstChild);
      return [style.color, style.backgroundColor];
    }));
    if (colours[0][0] !== 'rgb(170, 170, 170)' || colours[0][1] !== 'rgb(0, 0, 0)' ||
        colours[1][1] !== 'rgb(255, 255, 255)') {
      fail(`the panic screen's colours are ${JSON.stringify(colours)}`);
    }
    const screen = await page.$('#text-screen');
    const png = path.join(work, 'panic.png');
    await screen.screenshot({path: png});
    const decoded = execFileSync('zbarimg', ['--raw', '-q', png], {
                      encoding: 'utf8',
                      stdio: ['ignore', 'pipe', 'ignore'],
                    }).trim();
    if (decoded !== 'DOS KEPLETS PANIC 2: ESCAPE PRESSED') fail(`the QR code reads '${decoded}'`);
    say(`the QR code reads '${decoded}'`);
    const logAfter = (await readPageFile(page, '/keplets/debuglog.txt'))?.toString('latin1') ?? '';
    const newLines =
        logAfter.slice(logBefore).split('\r\n').filter((l) => l).map((l) => l.slice(10));
    if (newLines.join('|') !== 'KernelPanicQR|(Switching to text mode)|KernelPanicQR:End') {
      fail(`the debug log gained ${JSON.stringify(newLines)}`);
    }

    begin('a dropped .kps runs through the shell\'s user-app button');
    const firstApp = droppedApp('Dropped');
    const startWithApp = reference('user-start', [], 20, {'apps/user.kps': firstApp});
    const userButton = shellButton(startWithApp.state, 'Run user.kps');
    const [ux, uy] = controlCentre(startWithApp.state, userButton);
    const userEvents = [[20, `mouse ${ux} ${uy} 1`], [21, `mouse ${ux} ${uy} 0`]];
    const withFirst = reference('user-first', userEvents, 20 + settle, {'apps/user.kps': firstApp});
    if (!withFirst.state.keplets.some((k) => k.title === 'Dropped'))
      fail('keplets-run did not run the app');
    await dropFile(page, 'dropped.kps', firstApp);
    await waitForPicture(page, 'dropped app', withFirst.picture);

    begin('another dropped .kps restarts the system with it');
    const secondApp = droppedApp('Second');
    const withSecond =
        reference('user-second', userEvents, 20 + settle, {'apps/user.kps': secondApp});
    await dropFile(page, 'second.kps', secondApp);
    await waitForPicture(page, 'second dropped app', withSecond.picture);
    await waitFor(page, 'the folder saved', () => window.keplets.saved());

    begin('Download session: keplets-run replays each system as the page ran it');
    const downloaded = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < pixels.length; i += 4)
        text += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
      const control = document.getElementById('session');
      return {
        session: window.keplets.sessionText(),
        control: control ? control.textContent : null,
        canvas: {width: canvas.width, height: canvas.height, data: btoa(text)},
      };
    });
    if (downloaded.control !== 'Download session') fail('the page has no Download session control');
    const sessionFile = path.join(work, 'session.txt');
    fs.writeFileSync(sessionFile, downloaded.session, 'latin1');
    const ends =
        downloaded.session.split('\n').filter((l) => / end /.test(l)).map((l) => l.split(' ')[2]);
    if (ends.join(' ') !== 'panic replaced running')
      fail(`the session's three systems end as '${ends.join(' ')}', not 'panic replaced running'`);
    const replay = (name, args, userApp) => {
      const folder = path.join(work, `replay-${name}`);
      copyRunFolder(folder);
      if (userApp) fs.writeFileSync(path.join(folder, 'apps', 'user.kps'), userApp);
      const result = spawnSync(keplRun, ['--replay', sessionFile, ...args], {cwd: folder});
      return {folder, status: result.status, err: result.stderr.toString()};
    };
    // The first system: the clicks, the typing, the drag, F1, "*" and Escape.
    const firstSystem = replay('first', ['--system', '1']);
    if (firstSystem.status !== 0) fail(`the replay of the first system failed: ${firstSystem.err}`);
    if (Buffer.compare(
            fs.readFileSync(path.join(firstSystem.folder, 'ss', 'ss.bmp')), shotBytes) !== 0)
      fail('the replay\'s ss/ss.bmp differs from the page\'s');
    const replayedLog = fs.readFileSync(path.join(firstSystem.folder, 'debuglog.txt'), 'latin1');
    if (replayedLog !== logAfter.slice(logBefore))
      fail(`the replay's debug log lines differ from the page's: ${JSON.stringify(replayedLog)}`);
    // The last one, still running: the same picture as the canvas.
    const endPicture = path.join(work, 'replay-end.bmp');
    const last = replay('last', ['--system', '3', '--screenshot', endPicture], secondApp);
    if (last.status !== 0) fail(`the replay of the last system failed: ${last.err}`);
    const canvasThen = {
      width: downloaded.canvas.width,
      height: downloaded.canvas.height,
      rgb: Buffer.from(downloaded.canvas.data, 'base64'),
    };
    const endDiffer = differingPixels(readBmp(fs.readFileSync(endPicture)), canvasThen);
    if (endDiffer !== 0)
      fail(`the replay's last picture differs from the canvas in ${endDiffer} pixels`);
    // All three in turn, in a folder that holds only the second dropped app:
    // the second system read the first one.
    const all = replay('all', [], secondApp);
    if (all.status !== 3 ||
        !/from system 2, pass \d+ on: \.\/apps\/user\.kps in this folder/.test(all.err))
      fail(`the replay of every system did not stop at the second one's app: ${all.status} ${
          all.err}`);
    say(`the session (${downloaded.session.length} bytes) replays: ${all.err.trim()}`);

    begin('after a reload the debug log has grown and the user files stay');
    // What the page saves goes to the browser's storage a moment later; a
    // reload before that would lose it, as it would for a user.
    await waitFor(page, 'the page\'s saves before the reload', () => window.keplets.saved());
    loads.push(['on a reload', await loadPage(page, url)]);
    const logReloaded = await readPageFile(page, '/keplets/debuglog.txt');
    if (!logReloaded || logReloaded.length <= logBefore)
      fail('the debug log did not keep its lines');
    const userApp = await readPageFile(page, '/keplets/apps/user.kps');
    if (!userApp || Buffer.compare(userApp, secondApp) !== 0) {
      fail(
          `apps/user.kps did not survive the reload (${userApp ? userApp.length : 'no'} bytes, ` +
          `${
              Buffer.compare(userApp ?? Buffer.alloc(0), firstApp) === 0 ? 'the first app' :
                                                                           'not the first app'})`);
    }
    if (!(await readPageFile(page, '/keplets/ss/ss.bmp')))
      fail('ss/ss.bmp did not survive the reload');

    begin('the stored folder survives a load whose code comes in after it');
    // The folder is read while the code is still on its way; its files are
    // laid once the code runs, never left empty to be saved so.
    const logThen = await readPageFile(page, '/keplets/debuglog.txt');
    codeDelayMs = 600;
    try {
      await page.setCacheEnabled(false);
      await loadPage(page, url);
    } finally {
      codeDelayMs = 0;
      await page.setCacheEnabled(true);
    }
    await waitFor(page, 'the saves after the slow load', () => window.keplets.saved());
    await loadPage(page, url);
    for (const [name, expected] of [['apps/user.kps', secondApp], ['debuglog.txt', logThen]]) {
      const now = await readPageFile(page, '/keplets/' + name);
      if (!now || Buffer.compare(now.subarray(0, expected.length), expected) !== 0)
        fail(`${name} did not survive a load whose code came in late (${
            now ? now.length : 'no'} bytes)`);
    }

    begin('a save by an older copy of the page never overwrites what a newer one saved');
    // The page loaded again (a second tab, or a reload the older copy's late
    // save outlives) saves a new user.kps; the older copy then saves too.
    const newer = await browser.newPage();
    newer.on('pageerror', (error) => complaints.push(`newer page error: ${error.message}`));
    try {
      await loadPage(newer, url);
      const newerApp = droppedApp('Newer');
      await newer.evaluate((data) => {
        Module.FS.writeFile('/keplets/apps/user.kps', Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
        window.keplets.persist();
      }, newerApp.toString('base64'));
      await waitFor(newer, 'the newer page\'s save', () => window.keplets.saved());
      await page.evaluate(() => window.keplets.persist());
      await waitFor(page, 'the older page\'s save', () => window.keplets.savesSettled());
      await loadPage(newer, url);
      const kept = await readPageFile(newer, '/keplets/apps/user.kps');
      if (!kept || Buffer.compare(kept, newerApp) !== 0)
        fail(`the newer page's apps/user.kps was overwritten (${kept ? kept.length : 'no'} bytes)`);
      // The older page says so, and does not count its save as done.
      await waitForStatus(page, /could not be saved in this browser: the page was opened again/);
      if (await page.evaluate(() => window.keplets.saved())) fail('the older page says it saved');
    } finally {
      await newer.close();
    }
    await loadPage(page, url);

    let speed = null;
    if (figures) {
      begin('figures');
      // Rounds of the page then keplets-run, each about two seconds, and the
      // medians compared, so that other work on the machine weighs on both.
      // The browser compiles the busiest functions again, optimised, a while
      // after the page has loaded; a first round lets that happen.
      await measurePasses(page, 1);
      const inPage = [];
      const frames = [];
      const native = [];
      for (let round = 0; round < 3; ++round) {
        const measured = await measurePasses(page, 2);
        inPage.push(measured.passes);
        frames.push(measured.frames);
        native.push(keplRunPassesPerSecond(Math.max(20000, Math.round(measured.passes * 3))));
      }
      const median = (values) => values.sort((a, b) => a - b)[1];
      speed = {
        inPage: median([...inPage]),
        native: median([...native]),
        frames: median(frames),
        rounds: inPage.map((p, n) => (p / native[n]).toFixed(2)).join(' '),
      };
    }

    begin('the system a dropped app starts after a panic ends through the panic screen too');
    await page.keyboard.press('Escape');
    await waitFor(page, 'the first panic screen', () => window.keplets.ended === true);
    await dropFile(page, 'again.kps', droppedApp('Again'));
    await waitForStatus(page, /^again\.kps runs as apps\/user\.kps\.$/);
    await waitFor(page, 'the canvas again', () => !document.getElementById('canvas').hidden);
    await page.keyboard.press('Escape');
    await waitForStatus(page, /^The system has ended\./);
    if ((await page.$$eval('#text-screen div', (rows) => rows.length)) !== 25)
      fail('the second panic shows no text screen');

    begin('the reset control brings back the shipped folder');
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#reset')]);
    loads.push(['after the reset', await firstPicture(page)]);
    for (const file of ['debuglog.txt', 'apps/user.kps', 'ss/ss.bmp']) {
      if (await readPageFile(page, `/keplets/${file}`))
        fail(`${file} is still there after the reset`);
    }
    if (!(await readPageFile(page, '/keplets/apps/shell.kps')))
      fail('the shell is gone after the reset');
    await waitForPicture(page, 'start-up after the reset', start.picture);

    begin('each way a load finds the stored folder keeps the user\'s files');
    await storageCases(browser, url, start.picture, complaints);

    // --- The playground ---------------------------------------------------
    const playgroundUrl = url.replace(/index\.html$/, 'playground.html');
    begin('the playground opens with the first example beside the same desktop');
    const playgroundLoad = await loadPage(page, playgroundUrl);
    await waitForPicture(page, 'start-up in the playground', start.picture);
    const firstExample = fs.readFileSync(path.join(here, '../../docs/examples/first.kasm'), 'utf8');
    const label = await page.$eval('.cm-content', (e) => e.getAttribute('aria-label'));
    if (label !== 'KPS source') fail(`the editor's accessible name is ${label}`);
    if ((await editorText(page)) !== firstExample) fail('the editor does not open with first.kasm');
    await waitFor(page, 'the example checked', () => /No problems/.test(
        document.querySelector('[aria-label="Problems"]').textContent));

    begin('files the editor refuses leave it as it was');
    const refused = [
      ['notes.txt', Buffer.from('main:\n  HOLD\n'), /neither a \.kasm source nor a \.kps app/],
      ['binary.kasm', Buffer.from([0x4b, 0x50, 0x53, 0x31, 0, 1, 2, 0xff]), /not a text file/],
      ['huge.kasm', Buffer.alloc(3 << 20, 0x20), /is 3\.0 MB; the playground takes sources up to 1\.0 MB/],
    ];
    for (const [name, bytes, message] of refused) {
      await dropFile(page, name, bytes, '.cm-content');
      await waitForStatus(page, message);
      if ((await editorText(page)) !== firstExample) fail(`${name} changed the editor`);
    }

    begin('the examples and the cookbook are one menu away');
    const groups = await page.$$eval('#examples optgroup', (g) => g.map((e) => e.label));
    if (!groups.join().startsWith('Examples,Cookbook,Shipped apps')) fail(`the menu holds ${groups}`);
    const formatValue = await page.$eval('#examples', (menu) =>
        Array.from(menu.options).find((o) => o.textContent === 'format.kasm').value);
    const lintsBefore = await page.evaluate(() => window.playground.lints);
    await page.select('#examples', formatValue);
    const cookbookFormat = fs.readFileSync(path.join(here, '../../docs/cookbook/format.kasm'), 'utf8');
    if ((await editorText(page)) !== cookbookFormat) fail('the menu did not bring format.kasm');
    // It assembles as kpsasm assembles it, with what it includes.
    await waitFor(page, 'format.kasm checked', new Function(`return window.playground.lints > ${
        lintsBefore} && /^No problems/.test(document.querySelector('[aria-label="Problems"]').textContent)`));

    begin('a dropped .kasm goes into the editor');
    const playedSource = `; played.kasm: proof that the playground ran it.
main:
    PACE burst
    DIMINT at
    DIMINT size
    DIMSTR name
    DIMSTR line
    LET at 260
    LET size 240
    LET name Played
    KOPEN at at size size name name
    LET line "Played runs"
    LET at 10
    TEXT at at line name
    HOLD
`;
    await dropFile(page, 'played.kasm', Buffer.from(playedSource), '.cm-content');
    await waitFor(page, 'the dropped source', () => /played\.kasm is in the editor/.test(
        document.getElementById('status').textContent));
    if ((await editorText(page)) !== playedSource) fail('the editor does not hold played.kasm');

    begin('typed mistakes show kpsasm\'s own problems, marked, and a click goes there');
    await page.click('.cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('End');
    await page.keyboard.up('Control');
    // A new line keeps the indentation of the one before.
    await page.keyboard.type('    FOO x\nLET ghost 1');
    const faulty = playedSource + '    FOO x\n    LET ghost 1';
    if ((await editorText(page)) !== faulty)
      fail(`the typing did not reach the editor: ${JSON.stringify((await editorText(page)).slice(-60))}`);
    const expectedProblems = kpsasmMessages('played.kasm', faulty).trimEnd().split('\n');
    if (expectedProblems.length < 2) fail(`kpsasm found ${expectedProblems.length} problems`);
    await waitFor(page, 'the problems', new Function(`return JSON.stringify(Array.from(
        document.querySelectorAll('[aria-label="Problems"] button'), (b) => b.textContent)) ===
        ${JSON.stringify(JSON.stringify(expectedProblems))}`));
    const marks = await page.$$eval('.cm-lintRange-error, .cm-lintRange-warning', (m) => m.length);
    if (marks < 2) fail(`the editor shows ${marks} marks`);
    const problemButtons = await page.$$('[aria-label="Problems"] button');
    const lastProblem = problemButtons[problemButtons.length - 1];
    await lastProblem.click();
    const [line, column] = await lastProblem.evaluate((b) => [Number(b.dataset.line), Number(b.dataset.column)]);
    const cursor = await page.evaluate(() => {
      const state = window.playground.view.state;
      const head = state.selection.main.head;
      const at = state.doc.lineAt(head);
      return [at.number, head - at.from + 1, document.activeElement.classList.contains('cm-content')];
    });
    if (cursor[0] !== line || cursor[1] !== column || !cursor[2])
      fail(`the click put the cursor at ${cursor}, not ${line}:${column}`);

    begin('Run on a source that does not assemble starts nothing');
    await page.keyboard.down('Control');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Control');
    await waitForStatus(page, /played\.kasm does not assemble \(1 error\); nothing runs/);
    if (await readPageFile(page, '/keplets/apps/user.kps')) fail('apps/user.kps was written');
    if ((await page.evaluate(() => window.playground.runs)) !== 0) fail('something ran');

    begin('a paste of megabytes is refused and leaves the editor as it was');
    const before = await editorText(page);
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.setData('text/plain', text);
      document.querySelector('.cm-content').dispatchEvent(
          new ClipboardEvent('paste', {clipboardData: transfer, bubbles: true, cancelable: true}));
    }, playedSource.repeat(Math.ceil((3 << 20) / playedSource.length)));
    await waitForStatus(page, /That would make the source 3\.0 MB; the playground takes sources up to 1\.0 MB/);
    if ((await editorText(page)) !== before) fail('the paste changed the editor');

    begin('Ctrl+Enter writes apps/user.kps and runs it through the shell\'s button');
    await setEditorText(page, playedSource);
    const playedApp = assemble('played', playedSource);
    const withPlayed = reference('played', userEvents, 20 + settle, {'apps/user.kps': playedApp});
    if (!withPlayed.state.keplets.some((k) => k.title === 'Played')) fail('keplets-run did not run it');
    await page.focus('.cm-content');
    const appShown = frameShowing(page, withPlayed.picture);
    await page.keyboard.down('Control');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Control');
    const runToPicture = (await Promise.race([
      appShown, new Promise((resolve) => setTimeout(() => resolve(null), patienceMs))
    ]));
    if (runToPicture === null) await waitForPicture(page, 'the app run', withPlayed.picture);
    const runMs = runToPicture - await page.evaluate(() => window.playground.runPressedMs);
    const written = await readPageFile(page, '/keplets/apps/user.kps');
    if (!written || Buffer.compare(written, playedApp) !== 0) fail('apps/user.kps is not kpsasm\'s');
    say(`Run to the app's first picture: ${runMs.toFixed(0)} ms (the playground's first picture after ${
        playgroundLoad.picture.toFixed(0)} ms)`);

    begin('the inspector shows the programs, the app\'s variables, the watch and the trace');
    await page.click('#inspector-toggle');
    const holdLine = playedSource.split('\n').findIndex((l) => l.trim() === 'HOLD') + 1;
    await waitFor(page, 'the app in the inspector', new Function(`return Array.from(
        document.querySelectorAll('#programs tbody tr'), (r) => r.textContent).some((t) =>
        t.includes('./apps/user.kps') && t.includes('Played') && t.includes('(line ${holdLine})'))`));
    // The shell's counter as a line of its source too, which the page has.
    const programRows = await programsShown(page);
    if (programRows.length !== 2 || programRows[0][2] !== './apps/shell.kps' ||
        !/^\d+ \(line \d+\)$/.test(programRows[0][5]))
      fail(`the inspector shows ${JSON.stringify(programRows)}`);
    await waitFor(page, 'the app\'s variables', () => Array.from(
        document.querySelectorAll('#variables tbody tr'), (r) => r.textContent).includes('linestringPlayed runs'));
    await page.type('#watch-names', 'line ghost');
    await page.keyboard.press('Tab');
    await waitFor(page, 'the watch list', () => Array.from(document.querySelectorAll('#watched tr'),
        (r) => r.textContent).join('|') === 'linePlayed runs|ghost(not defined)');
    await page.click('#trace-toggle');
    await waitFor(page, 'trace lines', () => /\tHOLD/.test(document.getElementById('trace-lines').textContent));
    await new Promise((resolve) => setTimeout(resolve, 600));
    const traceLines = (await page.$eval('#trace-lines', (e) => e.textContent)).trimEnd().split('\n');
    // The app holds: its one instruction again and again, thousands of times
    // a second, of which the inspector keeps the last 200.
    if (traceLines.length !== 200 || !traceLines.every((l) => /^\d+\t1\t(\d+\tHOLD|watch\t.*)$/.test(l)))
      fail(`the trace shows ${traceLines.length} lines, such as ${JSON.stringify(traceLines.slice(-2))}`);
    await page.click('#trace-toggle');
    await page.click('#inspector-toggle');
    await waitForPicture(page, 'the app, the inspector closed', withPlayed.picture);

    begin('the downloads are the source and kpsasm\'s program');
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.click('#download-kasm');
    await page.click('#download-kps');
    const until = Date.now() + patienceMs;
    while (!['played.kasm', 'played.kps'].every((f) => fs.existsSync(path.join(downloads, f)))) {
      if (Date.now() > until) fail(`downloaded only ${fs.readdirSync(downloads)}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (fs.readFileSync(path.join(downloads, 'played.kasm'), 'utf8') !== playedSource ||
        Buffer.compare(fs.readFileSync(path.join(downloads, 'played.kps')), playedApp) !== 0)
      fail('the downloads differ from the source and kpsasm\'s program');

    begin('a share link brings the source back without running it');
    const sharedSource = playedSource.replace('Played runs', 'Shared \u00e9 runs');
    await setEditorText(page, sharedSource);
    await page.click('#share');
    await waitForStatus(page, /The link to this source is in the address bar/);
    const link = page.url();
    if (!/#source=k1\.[A-Za-z0-9_-]+$/.test(link)) fail(`the address bar holds ${link}`);
    await page.goto('about:blank');
    await loadPage(page, link);
    await waitForStatus(page, /The shared source is in the editor/);
    if ((await editorText(page)) !== sharedSource) fail('the link did not bring the source back');
    const filesRunning = await page.evaluate(() => JSON.parse(Module.UTF8ToString(
        Module._keplets_web_programs(window.keplets.runHandle()))).map((p) => p.file));
    if ((await page.evaluate(() => window.playground.runs)) !== 0 || filesRunning.join() !== './apps/shell.kps')
      fail(`opening the link ran something: ${filesRunning}`);
    await waitForPicture(page, 'start-up from a share link', start.picture);

    begin('a share link cut short or changed leaves the editor as it was');
    const packed = link.slice(link.indexOf('k1.') + 3);
    const middle = Math.floor(packed.length / 2);
    const changed = packed.slice(0, middle) + (packed[middle] === 'A' ? 'B' : 'A') + packed.slice(middle + 1);
    for (const bad of [packed.slice(0, middle), changed, 'not base64!', '%E0%A4%A']) {
      await page.goto('about:blank');
      await loadPage(page, `${playgroundUrl}#source=k1.${bad}`);
      await waitForStatus(page, /The share link cannot be opened: .*\. The editor is as it was\./);
      // The source of the last run, as after any start.
      if ((await editorText(page)) !== playedSource) fail(`the link ${bad} changed the editor`);
      if ((await page.evaluate(() => window.playground.runs)) !== 0) fail('something ran');
    }

    begin('no request outside the page\'s folder, no error or warning');
    if (outside.length > 0) fail(`requests outside the folder: ${outside.join(', ')}`);
    if (complaints.length > 0) fail(complaints.join('\n'));

    if (figures) {
      const size = folderBytes(site);
      say(`FIGURE passes per second: page ${speed.inPage.toFixed(0)} (rounds ${
              speed.rounds}), keplets-run ${speed.native.toFixed(0)}, ` +
          `ratio ${(speed.inPage / speed.native).toFixed(2)}`);
      say(`FIGURE frames per second in the page: ${speed.frames.toFixed(1)}`);
      for (const [when, load] of loads)
        say(`FIGURE load to first picture ${when}: ${loadFigure(load)}`);
      say(`FIGURE Run to the app's first picture in the playground: ${runMs.toFixed(0)} ms, ${
          (runMs / playgroundLoad.picture).toFixed(2)} of the playground's load to its first picture (${
          playgroundLoad.picture.toFixed(0)} ms)`);
      say(`FIGURE folder size: ${size} bytes (${(size / 1048576).toFixed(2)} MiB)`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().then(
    () => {
      fs.rmSync(work, {recursive: true, force: true});
      say('passed');
    },
    (error) => {
      console.error(`web_test: FAILED ${error.message}`);
      console.error(`web_test: pictures and logs kept in ${work}`);
      process.exitCode = 1;
    });
