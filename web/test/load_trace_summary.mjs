// Sums up a trace that load_figures.mjs --trace wrote: what the page's main
// thread did from the start of the navigation up to MS milliseconds (the
// load's first picture, which load_figures prints; the whole trace without
// it): each task of over 0.2 ms with the longest steps inside it, then the
// CPU profile's time by function, its own and with what it called.
//
// usage: node web/test/load_trace_summary.mjs TRACE [MS]
import fs from 'node:fs';

const [file, msArg] = process.argv.slice(2);
if (!file) {
  console.error('usage: node load_trace_summary.mjs TRACE [MS]');
  process.exit(2);
}
const events = JSON.parse(fs.readFileSync(file, 'utf8')).traceEvents;
const navigation = events.filter((e) => e.name === 'navigationStart' &&
    String(e.args?.data?.documentLoaderURL).includes('/keplets/')).pop();
if (!navigation) {
  console.error(`load_trace_summary: no navigation to the page in ${file}`);
  process.exit(1);
}
const {pid} = navigation;
const tid = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.pid === pid &&
    e.args.name === 'CrRendererMain').tid;
const start = navigation.ts;
const end = msArg ? start + Number(msArg) * 1000 : Math.max(...events.map((e) => e.ts + (e.dur || 0)));
const ms = (us) => (us / 1000).toFixed(2);
const name = (e) => {
  const data = e.args?.data || {};
  const what = [data.url && data.url.split('/').pop(), data.functionName].filter(Boolean).join(' ');
  return what ? `${e.name}(${what})` : e.name;
};

// The main thread's tasks, outermost first.
const main = events.filter((e) => e.pid === pid && e.tid === tid && e.ph === 'X' && e.ts < end &&
    e.ts + e.dur > start).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
let busy = 0;
for (let n = 0, taskEnd = 0; n < main.length; ++n) {
  const task = main[n];
  if (task.ts < taskEnd) continue;
  taskEnd = task.ts + task.dur;
  const length = Math.min(taskEnd, end) - Math.max(task.ts, start);
  busy += length;
  if (length < 200) continue;
  const inside = main.filter((e) => e !== task && e.ts >= task.ts && e.ts + e.dur <= taskEnd && e.dur > 300 &&
      /Evaluate|FunctionCall|Layout|Paint|ParseHTML|compile|GC|Microtasks|Commit|putImageData/i.test(e.name));
  console.log(`+${ms(task.ts - start).padStart(7)} ${ms(length).padStart(6)} ms ${name(task)} ${
      inside.slice(0, 8).map((e) => `${name(e)} ${ms(e.dur)}`).join(' | ')}`);
}
console.log(`the main thread busy ${ms(busy)} ms of ${ms(end - start)}`);

// The CPU profile's samples in the same span.
const nodes = new Map();
const samples = [];
const deltas = [];
let sampleTime = events.find((e) => e.name === 'Profile' && e.pid === pid)?.args.data.startTime ?? 0;
for (const chunk of events.filter((e) => e.name === 'ProfileChunk' && e.pid === pid)) {
  const profile = chunk.args.data.cpuProfile || {};
  for (const node of profile.nodes || []) nodes.set(node.id, node);
  samples.push(...(profile.samples || []));
  deltas.push(...(chunk.args.data.timeDeltas || []));
}
const parent = new Map();
for (const node of nodes.values()) if (node.parent) parent.set(node.id, node.parent);
const label = (id) => {
  const frame = nodes.get(id).callFrame;
  return `${frame.functionName || '(anonymous)'} ${(frame.url || '').split('/').pop()}`.trim();
};
const own = new Map();
const all = new Map();
for (let n = 0; n < samples.length; ++n) {
  sampleTime += deltas[n];
  if (sampleTime < start || sampleTime > end) continue;
  const length = deltas[n + 1] ?? 0;
  own.set(label(samples[n]), (own.get(label(samples[n])) || 0) + length);
  const seen = new Set();
  for (let id = samples[n]; id; id = parent.get(id)) {
    if (seen.has(label(id))) continue;
    seen.add(label(id));
    all.set(label(id), (all.get(label(id)) || 0) + length);
  }
}
for (const [title, times] of [['own time', own], ['with what it called', all]]) {
  console.log(`the CPU profile, ${title}:`);
  [...times].sort((a, b) => b[1] - a[1]).slice(0, 25).forEach(([what, us]) =>
    console.log(`  ${ms(us).padStart(7)} ms ${what.slice(0, 110)}`));
}
