// The inspector beside the desktop: the programs, the chosen one's variables
// and the watched ones, read a few times a second while it is open, and the
// chosen program's last trace lines while the trace is on. Closed, it reads
// nothing and the system has no observer.
import * as calls from './system_calls.mjs';

const refreshMs = 250;

// sourceLine(program) gives the source line of the program's counter, where
// the page knows the source, or null.
export function createInspector(sourceLine) {
  const panel = document.getElementById('inspector');
  const toggle = document.getElementById('inspector-toggle');
  const programRows = document.querySelector('#programs tbody');
  const variableRows = document.querySelector('#variables tbody');
  const watchedRows = document.querySelector('#watched tbody');
  const watchNames = document.getElementById('watch-names');
  const traceToggle = document.getElementById('trace-toggle');
  const traceText = document.getElementById('trace-lines');
  let timer = 0;
  let chosen = null;  // {index, number}: a program index, kept while its number stays
  let traced = null;  // the same, for the program traced
  let lastRun = 0;
  let preferUserApp = true;  // until the user's app shows, after a Run

  const watched = () => watchNames.value.split(/\s+/).filter((name) => name);

  function cells(row, texts) {
    row.textContent = '';
    for (const text of texts) {
      const cell = document.createElement('td');
      cell.textContent = text;
      row.appendChild(cell);
    }
  }

  function table(body, rows) {
    while (body.rows.length > rows.length) body.deleteRow(-1);
    rows.forEach((texts, n) => cells(body.rows[n] || body.insertRow(), texts));
  }

  function stopTracing() {
    if (traced && calls.systemReady()) calls.stopTrace();
    traced = null;
    traceToggle.textContent = 'Trace this program';
  }

  function refresh() {
    if (!calls.systemReady()) return;
    // A fresh system (a new run) has new programs and no trace.
    const run = window.keplets.runs;
    if (run !== lastRun) {
      lastRun = run;
      traced = null;
      traceToggle.textContent = 'Trace this program';
    }
    const list = calls.programs();
    if (chosen && !list.some((p) => p.index === chosen.index && p.number === chosen.number)) chosen = null;
    // The user's app once it runs, else the first program.
    const user = list.find((p) => p.file === './apps/user.kps');
    if (user && preferUserApp && !(traced && chosen)) {
      preferUserApp = false;
      chosen = {index: user.index, number: user.number};
    }
    if (!chosen && list.length > 0) chosen = {index: list[0].index, number: list[0].number};
    table(programRows, list.map((p) => {
      const line = sourceLine(p);
      return [p.index, p.number, p.file, p.title, p.state, line === null ? `${p.pc}` : `${p.pc} (line ${line})`];
    }));
    list.forEach((p, n) => {
      const row = programRows.rows[n];
      row.dataset.index = p.index;
      row.classList.toggle('chosen', chosen !== null && p.index === chosen.index);
    });
    const reading = chosen && calls.variables(chosen.index, watched());
    if (!reading) {
      table(variableRows, []);
      table(watchedRows, []);
    } else {
      table(variableRows, reading.variables.map((v) => [v.name, v.type, v.value]));
      table(watchedRows, reading.watched.map((v) => [v.name, v.value === null ? '(not defined)' : v.value]));
    }
    traceText.textContent = traced ? calls.traceLines() : '';
  }

  function open(opened) {
    panel.classList.toggle('closed', !opened);
    toggle.setAttribute('aria-expanded', String(opened));
    clearInterval(timer);
    timer = 0;
    if (opened) {
      refresh();
      timer = setInterval(refresh, refreshMs);
    } else {
      stopTracing();
    }
  }

  toggle.addEventListener('click', () => open(panel.classList.contains('closed')));
  programRows.addEventListener('click', (event) => {
    const row = event.target.closest('tr');
    if (!row || row.dataset.index === undefined) return;
    const index = Number(row.dataset.index);
    const program = calls.programs().find((p) => p.index === index);
    if (!program) return;
    if (traced && traced.index !== index) stopTracing();
    chosen = {index, number: program.number};
    refresh();
  });
  traceToggle.addEventListener('click', () => {
    if (!calls.systemReady() || !chosen) return;
    if (traced) {
      stopTracing();
    } else {
      calls.startTrace(chosen.index, watched());
      traced = {...chosen};
      traceToggle.textContent = 'Stop the trace';
    }
    refresh();
  });
  watchNames.addEventListener('change', () => {
    // The trace watches the names it was started with: start it afresh.
    if (traced) {
      calls.startTrace(traced.index, watched());
    }
    refresh();
  });

  // After a Run: the user's app is chosen once it shows.
  function userAppStarted() {
    preferUserApp = true;
  }

  return {open, refresh, userAppStarted};
}
