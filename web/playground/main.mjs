// The playground beside the desktop: an editor of KPS source whose problems
// are kpsasm's own (the assembler runs in the page), Run, the inspector, a
// share link and downloads. The desktop itself is page.js's, as on the
// plain page; this talks to it through window.keplets.
import {EditorState, Prec} from '@codemirror/state';
import {EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  drawSelection, highlightSpecialChars} from '@codemirror/view';
import {defaultKeymap, history, historyKeymap, indentWithTab} from '@codemirror/commands';
import {StreamLanguage, HighlightStyle, syntaxHighlighting} from '@codemirror/language';
import {linter, lintGutter, forceLinting, setDiagnostics} from '@codemirror/lint';
import {tags} from '@lezer/highlight';
import {kasm} from 'kasm-grammar';
import examples from 'keplets-examples';
import * as calls from './system_calls.mjs';
import {createInspector} from './inspector.mjs';
import {encodeSource, decodeSource, holdsSource} from './share.mjs';

const keplets = window.keplets;
const storageKey = 'keplets.playground.lastRun';
// Sources past this are refused: far beyond any app, and the assembler
// should answer within a typing pause.
const sourceLimit = 1 << 20;
const lintPauseMs = 400;
// The list shows the first problems only: a source of errors on every line
// would otherwise take the page a long time to show; the marks show all.
const listedProblems = 200;
// What the playground last told the user, which the system's start-up
// message does not cover.
let told = null;
function say(text) {
  told = text;
  keplets.say(text);
}

const playground = {
  fileName: 'user.kasm',
  runPressedMs: null,
  runs: 0,
  lints: 0,
  // The source last run and its code lines, for the inspector's source lines.
  lastRun: null,
};
window.playground = playground;

function megabytes(size) {
  return `${(size / 1048576).toFixed(1)} MB`;
}

// --- The editor --------------------------------------------------------------

const highlight = HighlightStyle.define([
  {tag: tags.keyword, color: '#5ff', fontWeight: 'bold'},
  {tag: tags.labelName, color: '#ff5'},
  {tag: tags.processingInstruction, color: '#f5f'},
  {tag: tags.string, color: '#5f5'},
  {tag: tags.number, color: '#fa5'},
  {tag: tags.atom, color: '#f9a'},
  {tag: tags.comment, color: '#888', fontStyle: 'italic'},
  {tag: tags.special(tags.variableName), color: '#8af'},
  {tag: tags.variableName, color: '#ddd'},
  {tag: tags.macroName, color: '#cf8'},
]);

const theme = EditorView.theme({
  '&': {color: '#ddd', backgroundColor: '#111', fontSize: '14px'},
  '.cm-content': {fontFamily: 'monospace', caretColor: '#fff'},
  '.cm-gutters': {backgroundColor: '#181818', color: '#777', border: 'none'},
  '.cm-activeLine': {backgroundColor: '#1c1c24'},
  '.cm-activeLineGutter': {backgroundColor: '#1c1c24'},
  '&.cm-focused .cm-cursor': {borderLeftColor: '#fff'},
  '&.cm-focused .cm-selectionBackground, ::selection': {backgroundColor: '#345'},
}, {dark: true});

// A byte column of a line (1-based, as the assembler counts) as a position.
function position(doc, line, column) {
  if (line < 1) return 0;
  const text = doc.line(Math.min(line, doc.lines));
  const bytes = new TextEncoder().encode(text.text);
  const before = new TextDecoder().decode(bytes.subarray(0, Math.max(column - 1, 0)));
  return text.from + Math.min(before.length, text.length);
}

function diagnosticsOf(doc, problems) {
  return problems.map((problem) => {
    const from = position(doc, problem.line, problem.column);
    const end = problem.line >= 1 ? doc.lineAt(from).to : from;
    // The word at the column, or the rest of the line.
    const word = /^\S+/.exec(doc.sliceString(from, end));
    return {
      from,
      to: word ? from + word[0].length : end,
      severity: problem.severity,
      message: problem.message,
      source: problem.rule ? `-W${problem.rule}` : 'kpsasm',
    };
  });
}

const problemList = document.getElementById('problems');

function showProblems(problems) {
  problemList.textContent = '';
  if (problems.length === 0) {
    const item = document.createElement('li');
    item.className = 'none';
    item.textContent = 'No problems.';
    problemList.appendChild(item);
    return;
  }
  for (const problem of problems.slice(0, listedProblems)) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.className = problem.severity;
    button.textContent = problem.text;
    button.dataset.line = problem.line;
    button.dataset.column = problem.column;
    button.dataset.rule = problem.rule;
    button.addEventListener('click', () => {
      const at = position(view.state.doc, problem.line, problem.column);
      view.dispatch({selection: {anchor: at}, scrollIntoView: true});
      view.focus();
    });
    item.appendChild(button);
    problemList.appendChild(item);
  }
  if (problems.length > listedProblems) {
    const item = document.createElement('li');
    item.className = 'more';
    item.textContent = `\u2026 and ${problems.length - listedProblems} more.`;
    problemList.appendChild(item);
  }
}

// The source's problems, kpsasm's own, shown in the list and as marks.
function check(view) {
  if (!calls.systemReady()) return [];
  playground.lints += 1;
  const result = calls.assemble(view.state.doc.toString(), playground.fileName);
  showProblems(result.problems);
  return diagnosticsOf(view.state.doc, result.problems);
}

// A change that would make the source too long is refused whole, pasted or
// loaded: the editor stays as it was.
const sizeLimit = EditorState.transactionFilter.of((transaction) => {
  if (!transaction.docChanged || transaction.newDoc.length <= sourceLimit) return transaction;
  say(`That would make the source ${megabytes(transaction.newDoc.length)}; the playground takes sources up to ${megabytes(sourceLimit)}.`);
  return [];
});

const runKey = {key: 'Mod-Enter', run: () => (runSource(), true)};

const view = new EditorView({
  parent: document.getElementById('editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      Prec.highest(keymap.of([runKey])),
      lineNumbers(), highlightActiveLineGutter(), highlightSpecialChars(), history(),
      drawSelection(), highlightActiveLine(), lintGutter(),
      keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
      StreamLanguage.define(kasm), syntaxHighlighting(highlight), theme,
      linter(check, {delay: lintPauseMs}), sizeLimit,
      EditorView.contentAttributes.of({'aria-label': 'KPS source'}),
      // A dropped file is the page's to take (page.js), never text put in here.
      EditorView.domEventHandlers({drop: () => true}),
    ],
  }),
});
playground.view = view;

function setSource(source, fileName) {
  playground.fileName = fileName;
  view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: source}, selection: {anchor: 0}});
}

// --- Loading a source: a dropped file, an example, a share link ----------------

// The file's text, or null after saying why it cannot be one.
async function readSourceFile(file) {
  if (!/\.kasm$/i.test(file.name)) {
    say(`${file.name} is neither a .kasm source nor a .kps app.`);
    return null;
  }
  if (file.size > sourceLimit) {
    say(`${file.name} is ${megabytes(file.size)}; the playground takes sources up to ${megabytes(sourceLimit)}.`);
    return null;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    say(`${file.name} could not be read: ${error.message}`);
    return null;
  }
  let text = null;
  try {
    text = new TextDecoder('utf-8', {fatal: true}).decode(bytes);
  } catch {
    // not UTF-8
  }
  if (text === null || text.includes('\0')) {
    say(`${file.name} is not a text file.`);
    return null;
  }
  return text;
}

keplets.takeDroppedFile = async (file) => {
  const text = await readSourceFile(file);
  if (text === null) return;
  setSource(text, file.name);
  say(`${file.name} is in the editor; Run starts it.`);
};

const exampleMenu = document.getElementById('examples');
{
  const heading = document.createElement('option');
  heading.textContent = 'Examples and cookbook\u2026';
  heading.value = '';
  exampleMenu.appendChild(heading);
  const groups = new Map();
  examples.forEach((example, n) => {
    if (!groups.has(example.group)) {
      const group = document.createElement('optgroup');
      group.label = example.group;
      groups.set(example.group, group);
      exampleMenu.appendChild(group);
    }
    const option = document.createElement('option');
    option.value = String(n);
    option.textContent = example.name;
    groups.get(example.group).appendChild(option);
  });
}
exampleMenu.addEventListener('change', () => {
  const example = examples[Number(exampleMenu.value)];
  exampleMenu.value = '';
  if (!example) return;
  setSource(example.source, example.name);
  say(`${example.name} is in the editor; Run starts it.`);
});

async function openSharedSource() {
  const fragment = location.hash.slice(1);
  if (!holdsSource(fragment)) return;
  try {
    const source = await decodeSource(fragment, sourceLimit);
    setSource(source, 'user.kasm');
    say('The shared source is in the editor; Run starts it.');
  } catch (error) {
    say(`The share link cannot be opened: ${error.message}. The editor is as it was.`);
  }
}

// --- Run, share, downloads -----------------------------------------------------

// The source assembled as the editor holds it; null, with the problems and a
// message shown, when it does not assemble.
function assembled(what) {
  if (!calls.systemReady()) {
    say('The system is still starting.');
    return null;
  }
  const source = view.state.doc.toString();
  const result = calls.assemble(source, playground.fileName);
  showProblems(result.problems);
  view.dispatch(setDiagnostics(view.state, diagnosticsOf(view.state.doc, result.problems)));
  if (!result.ok) {
    const errors = result.problems.filter((p) => p.severity === 'error').length;
    say(`${playground.fileName} does not assemble (${errors} ${errors === 1 ? 'error' : 'errors'}); ${what}.`);
    return null;
  }
  result.source = source;
  return result;
}

function runSource() {
  const result = assembled('nothing runs');
  if (!result) return;
  try {
    localStorage.setItem(storageKey, result.source);
  } catch {
    // A full storage keeps the older source; the run goes on.
  }
  playground.lastRun = {source: result.source, bytes: result.bytes, codeLines: result.codeLines};
  playground.runPressedMs = performance.now();
  playground.runs += 1;
  keplets.runUserApp(result.bytes);
  playground.inspector.userAppStarted();
  say(`${playground.fileName} runs as apps/user.kps.`);
}

function offerDownload(name, bytes, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type}));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function baseName() {
  return playground.fileName.replace(/\.kasm$/i, '') || 'user';
}

document.getElementById('run').addEventListener('click', runSource);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && !event.defaultPrevented) {
    event.preventDefault();
    runSource();
  }
});
document.getElementById('share').addEventListener('click', async () => {
  const fragment = await encodeSource(view.state.doc.toString());
  window.history.replaceState(null, '', '#' + fragment);
  playground.shared = location.href;
  try {
    await navigator.clipboard.writeText(location.href);
    say('The link to this source is in the address bar and copied.');
  } catch {
    say('The link to this source is in the address bar; copy it from there.');
  }
});
document.getElementById('download-kasm').addEventListener('click', () => {
  offerDownload(baseName() + '.kasm', view.state.doc.toString(), 'text/plain');
});
document.getElementById('download-kps').addEventListener('click', () => {
  const result = assembled('there is no .kps to download');
  if (result) offerDownload(baseName() + '.kps', result.bytes, 'application/octet-stream');
});

// --- The inspector -------------------------------------------------------------

// The source line of a program's counter, where the page knows a source that
// assembles to the program's file: apps/user.kps from the source the editor
// last ran, the shipped apps from their sources in the menu.
function sameBytes(a, b) {
  return a.length === b.length && a.every((byte, n) => byte === b[n]);
}
const shippedSources = new Map(examples.filter((e) => e.group === 'Shipped apps')
    .map((e) => [`./apps/${e.name.replace(/\.kasm$/, '.kps')}`, e.source]));
// The code lines of each program file as last checked, with what they were
// checked against: the fresh systems and the runs so far.
const knownLines = new Map();
function codeLinesOf(file) {
  const checked = `${keplets.runs} ${playground.runs}`;
  const known = knownLines.get(file);
  if (known && known.checked === checked) return known.codeLines;
  let stored = null;
  try {
    stored = Module.FS.readFile('/keplets/' + file.replace(/^\.\//, ''));
  } catch {
    // no such file
  }
  let codeLines = null;
  if (stored && file === './apps/user.kps') {
    const run = playground.lastRun;
    if (run && sameBytes(stored, run.bytes)) codeLines = run.codeLines;
  } else if (stored && shippedSources.has(file)) {
    const result = calls.assemble(shippedSources.get(file), file);
    if (result.ok && sameBytes(stored, result.bytes)) codeLines = result.codeLines;
  }
  knownLines.set(file, {checked, codeLines});
  return codeLines;
}
function sourceLine(program) {
  if (program.pc === 0) return null;
  const lines = codeLinesOf(program.file);
  if (!lines) return null;
  // The instruction at the counter, or the last one before it.
  let line = null;
  for (const [address, sourceLineNumber] of lines) {
    if (address > program.pc) break;
    line = sourceLineNumber;
  }
  return line;
}
playground.inspector = createInspector(sourceLine);

// --- Start ---------------------------------------------------------------------

let opening = null;
try {
  opening = localStorage.getItem(storageKey);
} catch {
  // no storage here
}
setSource(opening ?? examples[0].source, opening === null ? examples[0].name : 'user.kasm');
openSharedSource();
window.addEventListener('hashchange', openSharedSource);

// The marks wait for the system, whose assembler they use; the source that
// the last visit ran is known to make apps/user.kps, for the inspector.
const started = keplets.started;
keplets.started = (handle) => {
  started(handle);
  keplets.say(told ?? 'Running. Edit the source and Run it (Ctrl+Enter), or drop a .kasm or .kps file.');
  if (opening !== null) {
    const result = calls.assemble(opening, 'user.kasm');
    if (result.ok) playground.lastRun = {source: opening, bytes: result.bytes, codeLines: result.codeLines};
  }
  forceLinting(view);
};
