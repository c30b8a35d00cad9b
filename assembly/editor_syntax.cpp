#include "assembly/editor_syntax.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "assembly/syntax.h"
#include "base/text.h"

namespace keplets::kps {
namespace {

const OpcodeInfo& FindOpcodeOf(Op op) { return kOpcodes[static_cast<std::size_t>(op)]; }

constexpr std::string_view kMadeBy = "made by generators/make_editor_syntax from script/opcodes.h";

// The words a table gives, each once, in table order.
template <typename Table, typename Word>
std::vector<std::string> WordsOf(const Table& table, Word word) {
  std::vector<std::string> words;
  for (const auto& entry : table) {
    std::string text(word(entry));
    if (std::find(words.begin(), words.end(), text) == words.end()) words.push_back(text);
  }
  return words;
}

std::vector<std::string> Mnemonics() {
  return WordsOf(kOpcodes, [](const OpcodeInfo& info) { return info.mnemonic; });
}
// The instructions with a mode character, and the words for their modes.
std::vector<std::string> ModeInstructions() {
  return WordsOf(kModeWords, [](const ModeWord& mode) { return FindOpcodeOf(mode.op).mnemonic; });
}
std::vector<std::string> ModeWords() {
  return WordsOf(kModeWords, [](const ModeWord& mode) { return mode.word; });
}
std::vector<std::string> KindWords() {
  return WordsOf(kKindWords, [](const KindWord& kind) { return kind.word; });
}

// The directives' names without their full stop.
std::vector<std::string> Directives() {
  std::vector<std::string> names;
  for (auto name : kHeaderDirectives) names.emplace_back(name.substr(1));
  for (auto name : kOtherDirectives) names.emplace_back(name.substr(1));
  return names;
}

std::string Joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : std::string(separator)) + word;
  return text;
}

}  // namespace

std::string VimSyntax() {
  std::string vim;
  vim += "\" Vim syntax file for KPS assembly sources (.kasm), " + std::string(kMadeBy) + ".\n";
  vim += "\" Do not edit: change the table and build.\n";
  vim += "if exists(\"b:current_syntax\")\n  finish\nendif\n\n";
  vim += "syntax case ignore\n";
  // An instruction is the first word after the labels of its line; the mode
  // and kind words follow their instructions.
  const std::string labels = "^\\s*\\([^ \\t;\"']\\+:\\s\\+\\)*";
  vim += "syntax match kasmInstruction /\\(" + labels + "\\)\\@<=\\(" + Joined(Mnemonics(), "\\|") +
         "\\)\\ze\\(\\s\\|;\\|$\\)/\n";
  vim += "syntax match kasmOperandWord /\\(\\<\\(" + Joined(ModeInstructions(), "\\|") +
         "\\)\\s\\+\\)\\@<=\\(" + Joined(ModeWords(), "\\|") + "\\)\\>/\n";
  vim += "syntax match kasmOperandWord /\\(\\<" + std::string(FindOpcodeOf(Op::Cnew).mnemonic) +
         "\\s\\+\\S\\+\\s\\+\\S\\+\\s\\+\\)\\@<=\\(" + Joined(KindWords(), "\\|") + "\\)\\>/\n";
  vim += "syntax match kasmDirective /\\.\\(" + Joined(Directives(), "\\|") + "\\)\\>/\n";
  vim += "syntax match kasmSystem /\\<system\\.[A-Za-z0-9_.]*/\n";
  vim +=
      "syntax match kasmNumber "
      "/\\(^\\|\\s\\)\\zs[-+]\\=\\d[0-9A-Fa-fxX.eE+-]*\\ze\\(\\s\\|;\\|$\\)/\n";
  vim +=
      "syntax match kasmLabel /^\\s*\\([^ \\t;\"']\\+:\\s\\+\\)*[^ "
      "\\t;\"']\\+:\\ze\\(\\s\\|;\\|$\\)/\n";
  vim += "syntax match kasmEscape /\\\\\\(x\\x\\x\\|[\\\\\"'nrt0]\\)/ contained\n";
  vim += "syntax region kasmString start=/\"/ skip=/\\\\./ end=/\"/ oneline contains=kasmEscape\n";
  vim += "syntax region kasmString start=/'/ skip=/\\\\./ end=/'/ oneline contains=kasmEscape\n";
  vim += "syntax match kasmRunOn /runs on/ contained\n";
  vim += "syntax match kasmComment /;.*$/ contains=kasmRunOn\n\n";
  vim += "highlight default link kasmInstruction Statement\n";
  vim += "highlight default link kasmOperandWord Constant\n";
  vim += "highlight default link kasmDirective PreProc\n";
  vim += "highlight default link kasmSystem Identifier\n";
  vim += "highlight default link kasmNumber Number\n";
  vim += "highlight default link kasmLabel Label\n";
  vim += "highlight default link kasmString String\n";
  vim += "highlight default link kasmEscape SpecialChar\n";
  vim += "highlight default link kasmRunOn Todo\n";
  vim += "highlight default link kasmComment Comment\n\n";
  vim += "let b:current_syntax = \"kasm\"\n";
  return vim;
}

std::string TextMateGrammar() {
  // Regular expressions inside JSON strings: every backslash doubled.
  const std::string instructions = Joined(Mnemonics(), "|");
  std::string json;
  json += "{\n";
  json += "  \"comment\": \"KPS assembly sources, " + std::string(kMadeBy) + "; do not edit\",\n";
  json += "  \"name\": \"KPS assembly\",\n";
  json += "  \"scopeName\": \"source.kasm\",\n";
  json += "  \"fileTypes\": [\"kasm\"],\n";
  json += "  \"patterns\": [\n";
  json += "    { \"include\": \"#comment\" },\n";
  json += "    { \"include\": \"#instruction\" },\n";
  json += "    { \"include\": \"#label\" },\n";
  json += "    { \"include\": \"#directive\" },\n";
  json += "    { \"include\": \"#string\" },\n";
  json += "    { \"include\": \"#system\" },\n";
  json += "    { \"include\": \"#number\" }\n";
  json += "  ],\n";
  json += "  \"repository\": {\n";
  json += "    \"comment\": {\n";
  json += "      \"match\": \";.*$\",\n";
  json += "      \"name\": \"comment.line.semicolon.kasm\"\n";
  json += "    },\n";
  json += "    \"label\": {\n";
  json += "      \"match\": \"^\\\\s*(?:[^\\\\s;\\\"']+:(?=\\\\s|;|$)\\\\s*)+\",\n";
  json += "      \"name\": \"entity.name.label.kasm\"\n";
  json += "    },\n";
  json += "    \"directive\": {\n";
  json += "      \"match\": \"(?i)\\\\.(?:" + Joined(Directives(), "|") + ")\\\\b\",\n";
  json += "      \"name\": \"keyword.control.directive.kasm\"\n";
  json += "    },\n";
  // The first word after a line's labels, with the mode or kind word that
  // follows some instructions.
  const std::string label = "[^\\\\s;\\\"']+:(?=\\\\s|;|$)\\\\s*";
  const std::string end = "(?=\\\\s|;|$)";
  json += "    \"instruction\": {\n";
  json += "      \"patterns\": [\n";
  json += "        { \"match\": \"(?i)^(\\\\s*(?:" + label + ")*)(" +
          Joined(ModeInstructions(), "|") + ")\\\\s+(" + Joined(ModeWords(), "|") + ")" + end +
          "\",\n";
  json += "          \"captures\": { \"1\": { \"name\": \"entity.name.label.kasm\" },\n";
  json += "            \"2\": { \"name\": \"keyword.other.instruction.kasm\" },\n";
  json += "            \"3\": { \"name\": \"constant.language.kasm\" } } },\n";
  json += "        { \"match\": \"(?i)^(\\\\s*(?:" + label + ")*)(" +
          std::string(FindOpcodeOf(Op::Cnew).mnemonic) + ")\\\\s+(\\\\S+\\\\s+\\\\S+)\\\\s+(" +
          Joined(KindWords(), "|") + ")" + end + "\",\n";
  json += "          \"captures\": { \"1\": { \"name\": \"entity.name.label.kasm\" },\n";
  json += "            \"2\": { \"name\": \"keyword.other.instruction.kasm\" },\n";
  json += "            \"4\": { \"name\": \"constant.language.kasm\" } } },\n";
  json += "        { \"match\": \"(?i)^(\\\\s*(?:" + label + ")*)(" + instructions + ")" + end +
          "\",\n";
  json += "          \"captures\": { \"1\": { \"name\": \"entity.name.label.kasm\" },\n";
  json += "            \"2\": { \"name\": \"keyword.other.instruction.kasm\" } } }\n";
  json += "      ]\n";
  json += "    },\n";
  json += "    \"string\": {\n";
  json += "      \"patterns\": [\n";
  json +=
      "        { \"begin\": \"\\\"\", \"end\": \"\\\"\", \"name\": "
      "\"string.quoted.double.kasm\",\n";
  json += "          \"patterns\": [{ \"include\": \"#escape\" }] },\n";
  json += "        { \"begin\": \"'\", \"end\": \"'\", \"name\": \"string.quoted.single.kasm\",\n";
  json += "          \"patterns\": [{ \"include\": \"#escape\" }] }\n";
  json += "      ]\n";
  json += "    },\n";
  json += "    \"escape\": {\n";
  json += "      \"match\": \"\\\\\\\\(?:x[0-9A-Fa-f]{2}|[\\\\\\\\\\\"'nrt0])\",\n";
  json += "      \"name\": \"constant.character.escape.kasm\"\n";
  json += "    },\n";
  json += "    \"system\": {\n";
  json += "      \"match\": \"(?i)(?<![^\\\\s])system\\\\.[A-Za-z0-9_.]*\",\n";
  json += "      \"name\": \"variable.language.system.kasm\"\n";
  json += "    },\n";
  json += "    \"number\": {\n";
  json += "      \"match\": \"(?<![^\\\\s])[-+]?[0-9][0-9A-Fa-fxX.eE+-]*(?=\\\\s|;|$)\",\n";
  json += "      \"name\": \"constant.numeric.kasm\"\n";
  json += "    }\n";
  json += "  }\n";
  json += "}\n";
  return json;
}

std::string CodeMirrorMode() {
  // JavaScript strings of words, each in single quotes, lower-cased: the
  // source language ignores letter case.
  const auto quoted = [](const std::vector<std::string>& words) {
    std::vector<std::string> texts;
    for (const auto& word : words) texts.push_back("'" + LowerCase(word) + "'");
    return "[" + Joined(texts, ", ") + "]";
  };
  std::string modes;
  for (const auto& instruction : ModeInstructions()) {
    std::vector<std::string> words;
    for (const auto& mode : kModeWords)
      if (FindOpcodeOf(mode.op).mnemonic == instruction) words.emplace_back(mode.word);
    modes += (modes.empty() ? "" : ", ") + LowerCase(instruction) + ": " + quoted(words);
  }
  std::string js;
  js += "// KPS assembly sources (.kasm) for the page's editor, " + std::string(kMadeBy) + ".\n";
  js += "// Do not edit: change the table and build.\n";
  js += "// A line is labels, then an instruction or a directive, then its operands, then\n";
  js += "// a comment; the mode and kind words follow their instructions.\n";
  js += "const instructions = new Set(" + quoted(Mnemonics()) + ");\n";
  js += "const directives = new Set(" + quoted(Directives()) + ");\n";
  js += "const modeWords = {" + modes + "};\n";
  js += "const kindInstruction = '" + LowerCase(std::string(FindOpcodeOf(Op::Cnew).mnemonic)) +
        "';\n";
  js += "const kindWords = new Set(" + quoted(KindWords()) + ");\n";
  js += R"(const number = /^[-+]?[0-9][0-9A-Fa-fxX.eE+-]*$/;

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
)";
  return js;
}

}  // namespace keplets::kps
