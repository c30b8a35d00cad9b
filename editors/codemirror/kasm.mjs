// KPS assembly sources (.kasm) for the page's editor, made by generators/make_editor_syntax from script/opcodes.h.
// Do not edit: change the table and build.
// A line is labels, then an instruction or a directive, then its operands, then
// a comment; the mode and kind words follow their instructions.
const instructions = new Set(['jump', 'hold', 'pause', 'run', 'kset', 'kopen', 'text', 'shape', 'rgb', 'pace', 'cnew', 'cset', 'ink', 'csetv', 'dimint', 'dimstr', 'let', 'add', 'sub', 'mul', 'div', 'cat', 'keys']);
const directives = new Set(['title', 'author', 'version', 'format', 'reserved', 'bytes', 'label', 'include', 'macro', 'endm', 'const']);
const modeWords = {shape: ['fill', 'box', 'line'], pace: ['burst', 'end']};
const kindInstruction = 'cnew';
const kindWords = new Set(['timer', 'button', 'checkbox', 'scrollbar', 'progress']);
const number = /^[-+]?[0-9][0-9A-Fa-fxX.eE+-]*$/;

export const kasm = {
  name: 'kasm',
  startState: () => ({instruction: null, operand: 0, first: true}),
  copyState: (state) => ({...state}),
  token(stream, state) {
    if (stream.sol()) Object.assign(state, {instruction: null, operand: 0, first: true});
    if (stream.eatSpace()) return null;
    const next = stream.peek();
    if (next === ';') {
      stream.skipToEnd();
      return 'comment';
    }
    if (next === '"' || next === "'") {
      stream.next();
      let escaped = false;
      while (!stream.eol()) {
        const c = stream.next();
        if (c === next && !escaped) break;
        escaped = !escaped && c === '\\';
      }
      state.first = false;
      ++state.operand;
      return 'string';
    }
    stream.match(/^[^\s;"']+/);
    const word = stream.current();
    const lower = word.toLowerCase();
    if (state.first && word.endsWith(':') && word.length > 1 && /^(\s|;|$)/.test(stream.string.slice(stream.pos))) {
      return 'labelName';
    }
    if (state.first) {
      state.first = false;
      if (instructions.has(lower)) {
        state.instruction = lower;
        return 'keyword';
      }
      if (lower.startsWith('.') && directives.has(lower.slice(1))) return 'processingInstruction';
      // A macro's name, or a mistake that the assembler's marks show.
      return 'macroName';
    }
    ++state.operand;
    const modes = modeWords[state.instruction];
    if (modes && state.operand === 1 && modes.includes(lower)) return 'atom';
    if (state.instruction === kindInstruction && state.operand === 3 && kindWords.has(lower)) return 'atom';
    if (lower.startsWith('system.')) return 'variableName.special';
    if (number.test(word)) return 'number';
    return 'variableName';
  },
  languageData: {commentTokens: {line: ';'}},
};
