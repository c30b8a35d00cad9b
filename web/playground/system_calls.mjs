// The playground's calls into the running system (web/keplets_web.cpp): the
// assembler and the inspector's readings. Texts go in as UTF-8; the answers
// are JSON whose strings hold bytes (one character each), made text again
// with bytesToText.

export function bytesToText(bytes) {
  return new TextDecoder().decode(Uint8Array.from(bytes, (c) => c.charCodeAt(0)));
}

function withText(text, use) {
  const bytes = new TextEncoder().encode(text);
  const at = Module._malloc(bytes.length + 1);
  Module.HEAPU8.set(bytes, at);
  Module.HEAPU8[at + bytes.length] = 0;
  try {
    return use(at, bytes.length);
  } finally {
    Module._free(at);
  }
}

function answer(pointer) {
  return JSON.parse(Module.UTF8ToString(pointer));
}

export function systemReady() {
  return !!(window.keplets && window.keplets.runHandle());
}

// kpsasm's answer for the source as FILE_NAME: ok, problems (severity, line,
// column, rule, message, text), codeLines ([address, line]) and, when it
// assembled, the program's bytes.
export function assemble(source, fileName) {
  const run = window.keplets.runHandle();
  const result = withText(source, (at, size) => withText(fileName, (name) =>
    answer(Module._keplets_web_assemble(run, at, size, name))));
  for (const problem of result.problems) {
    problem.message = bytesToText(problem.message);
    problem.text = bytesToText(problem.text);
  }
  if (result.ok) {
    const at = Module._keplets_web_assembled(run);
    result.bytes = Module.HEAPU8.slice(at, at + Module._keplets_web_assembled_size(run));
  }
  return result;
}

export function programs() {
  const list = answer(Module._keplets_web_programs(window.keplets.runHandle()));
  for (const program of list) {
    program.file = bytesToText(program.file);
    program.title = bytesToText(program.title);
  }
  return list;
}

export function variables(program, watched) {
  const result = withText(watched.join('\n'), (at) =>
    answer(Module._keplets_web_variables(window.keplets.runHandle(), program, at)));
  if (!result) return null;
  for (const variable of [...result.variables, ...result.watched]) {
    variable.name = bytesToText(variable.name);
    if (variable.value !== null) variable.value = bytesToText(variable.value);
  }
  return result;
}

export function startTrace(program, watched) {
  withText(watched.join('\n'), (at) => Module._keplets_web_trace(window.keplets.runHandle(), program, at));
}

export function stopTrace() {
  withText('', (at) => Module._keplets_web_trace(window.keplets.runHandle(), -1, at));
}

export function traceLines() {
  return Module.UTF8ToString(Module._keplets_web_trace_lines(window.keplets.runHandle()));
}
