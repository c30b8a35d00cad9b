// The page's load to its first picture, from the start of the navigation, in
// a fresh browser (a new profile), on a reload and after the reset, over
// several rounds; with two built pages, each round loads both in turn, so
// that the machine's other work weighs on both alike. Prints every load and
// the medians, and with two pages the second's medians over the first's.
// With --trace, every load up to its first picture is traced (the browser's
// timeline and a CPU profile, which slow it down) into FOLDER, one file a
// load, which load_trace_summary.mjs sums up, or Chromium's tools show.
//
// usage: node web/test/load_figures.mjs [--loads N] [--trace FOLDER] SITE_DIR [SITE_DIR2]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const args = process.argv.slice(2);
let loads = 9;
let traces = null;
for (;;) {
  if (args[0] === '--loads') loads = Number(args[1]);
  else if (args[0] === '--trace') traces = path.resolve(args[1]);
  else break;
  args.splice(0, 2);
}
if (args.length < 1 || args.length > 2 || !(loads > 0)) {
  console.error('usage: node load_figures.mjs [--loads N] [--trace FOLDER] SITE_DIR [SITE_DIR2]');
  process.exit(2);
}
const sites = args.map((site) => path.resolve(site));
const chromium = process.env.KEPLETS_CHROMIUM || '/usr/bin/chromium';
const types = {
  '.html': 'text/html',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// One server a page, each under a folder of its own.
function serve(site) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/keplets\//, '');
    const file = path.join(site, path.normalize(name || 'index.html'));
    if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function firstPicture(page) {
  for (const until = Date.now() + 15000; Date.now() < until;) {
    const ms = await page.evaluate(() => window.keplets?.firstPictureMs ?? null).catch(() => null);
    if (ms !== null) return ms;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error('no first picture within 15 s');
}

const traceCategories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute',
  'blink.user_timing', 'loading', 'disabled-by-default-v8.cpu_profiler'];

async function round(url, name) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'keplets-load-'));
  const flags = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', '--window-size=1700,1320'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args: flags,
    userDataDir: profile, defaultViewport: {width: 1700, height: 1320}});
  try {
    const page = await browser.newPage();
    const figures = {};
    const load = async (kind, navigate) => {
      if (traces) await page.tracing.start({path: path.join(traces, `${name}-${kind}.json`), categories: traceCategories});
      await navigate();
      figures[kind] = await firstPicture(page);
      if (traces) await page.tracing.stop();
    };
    await load('fresh', () => page.goto(url, {waitUntil: 'load'}));
    // Saved, so that the reload finds the stored folder.
    const saved = () => page.evaluate(() => window.keplets.saved());
    while (!(await saved())) await new Promise((resolve) => setTimeout(resolve, 20));
    await load('reload', () => page.reload({waitUntil: 'load'}));
    while (!(await saved())) await new Promise((resolve) => setTimeout(resolve, 20));
    await load('reset', () => Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#reset')]));
    return figures;
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

if (traces) fs.mkdirSync(traces, {recursive: true});
const servers = await Promise.all(sites.map(serve));
const urls = servers.map((s) => `http://127.0.0.1:${s.address().port}/keplets/index.html`);
const kinds = {fresh: 'in a fresh browser', reload: 'on a reload', reset: 'after the reset'};
const all = sites.map(() => ({fresh: [], reload: [], reset: []}));
try {
  for (let n = 0; n < loads; ++n) {
    for (let s = 0; s < sites.length; ++s) {
      const figures = await round(urls[s], `${s + 1}-${n + 1}`);
      for (const kind of Object.keys(kinds)) all[s][kind].push(figures[kind]);
      console.log(`load_figures: round ${n + 1}, ${sites[s]}: ${
          Object.keys(kinds).map((k) => `${k} ${figures[k].toFixed(1)}`).join(', ')} ms`);
    }
  }
} finally {
  servers.forEach((s) => s.close());
}
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
for (const kind of Object.keys(kinds)) {
  const medians = all.map((figures) => median(figures[kind]));
  const ratio = medians.length === 2 ? `, ratio ${(medians[1] / medians[0]).toFixed(2)}` : '';
  console.log(`FIGURE load to first picture ${kinds[kind]}, median of ${loads}: ${
      medians.map((m, s) => `${m.toFixed(1)} ms (${path.basename(path.dirname(sites[s]))}/${
          path.basename(sites[s])})`).join(' against ')}${ratio}`);
}
