#include "assembly/assembler.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "assembly/source_reader.h"
#include "assembly/syntax.h"
#include "assembly/warnings.h"
#include "base/digits.h"
#include "base/numbers.h"
#include "base/text.h"
#include "script/kps_file.h"

namespace keplets::kps {

// Warnings alone still count as success, and so does an empty list.
bool Assembly::Succeeded() const {
  for (const auto& diagnostic : diagnostics)
    if (diagnostic.severity == Diagnostic::Severity::Error) return false;
  return true;
}

std::string FormatDiagnostic(std::string_view fileName, const Diagnostic& diagnostic) {
  std::string text(diagnostic.file.empty() ? fileName : std::string_view(diagnostic.file));
  if (diagnostic.line > 0) {
    text += ':' + std::to_string(diagnostic.line) + ':' + std::to_string(diagnostic.column);
  }
  text += diagnostic.severity == Diagnostic::Severity::Error ? ": error: " : ": warning: ";
  text += diagnostic.message;
  if (!diagnostic.rule.empty()) text += " [-W" + diagnostic.rule + "]";
  for (const auto& note : diagnostic.notes)
    text += "\n  " + note.text + " " + (note.file.empty() ? std::string(fileName) : note.file) +
            ":" + std::to_string(note.line);
  return text;
}

namespace {

using Form = SourceOperand::Form;

struct Token {
  Form form = Form::Bare;
  std::string text;  // the bytes it stands for, escapes resolved
  int column = 0;
  std::size_t end = 0;      // the index after its last byte in the line
  bool labelColon = false;  // quoted text followed directly by a colon
};

struct LexError {
  int column = 0;
  std::string message;
};

// A carriage return is not a blank: one in the middle of a line is refused by Lex as a control
// byte, unless it sits in quotes or a comment.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The cast to an unsigned byte keeps the shift from giving a negative index where char is signed.
// Byte 31 gives 31 >> 4 = 1 and 31 & 15 = 15, so "0x1F".
std::string HexByte(char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto byte = std::uint8_t(c);
  return std::string("0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

// Splits one line into words and quoted texts; stops at a comment.
std::optional<LexError> Lex(std::string_view line, std::vector<Token>& tokens,
                            std::string_view& comment) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto column = [](std::size_t index) { return int(index + 1); };
  while (i < n) {
    char c = line[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == ';') {
      comment = line.substr(i + 1);
      break;
    }
    Token token;
    token.column = column(i);
    if (c == '"' || c == '\'') {
      const char quote = c;
      token.form = quote == '"' ? Form::DoubleQuoted : Form::SingleQuoted;
      bool closed = false;
      ++i;
      while (i < n) {
        char d = line[i];
        if (d == quote) {
          closed = true;
          ++i;
          break;
        }
        if (d != '\\') {
          token.text += d;
          ++i;
          continue;
        }
        if (i + 1 >= n) break;
        char e = line[i + 1];
        switch (e) {
          case '\\':
            token.text += '\\';
            break;
          case '"':
            token.text += '"';
            break;
          case '\'':
            token.text += '\'';
            break;
          case 'n':
            token.text += '\n';
            break;
          case 'r':
            token.text += '\r';
            break;
          case 't':
            token.text += '\t';
            break;
          case '0':
            token.text += '\0';
            break;
          case 'x': {
            int high = i + 2 < n ? HexDigitValue(line[i + 2]) : -1;
            int low = i + 3 < n ? HexDigitValue(line[i + 3]) : -1;
            if (high < 0 || low < 0)
              return LexError{column(i), "\\x needs two hex digits, as in \\x0A"};
            token.text += char(high * 16 + low);
            i += 2;
            break;
          }
          default:
            return LexError{column(i), std::string("unknown escape \\") + e +
                                           "; the escapes are \\\\ \\\" \\' \\n \\r \\t \\0 \\xHH"};
        }
        i += 2;
      }
      if (!closed) return LexError{token.column, "the quoted text is not closed on this line"};
      if (i < n && line[i] == ':' && (i + 1 == n || IsBlank(line[i + 1]) || line[i + 1] == ';')) {
        token.labelColon = true;
        ++i;
      } else if (i < n && !IsBlank(line[i]) && line[i] != ';') {
        return LexError{column(i), "a blank must follow the closing quote"};
      }
    } else {
      while (i < n && !IsBlank(line[i]) && line[i] != ';') {
        char d = line[i];
        if (d == '"' || d == '\'')
          return LexError{column(i), "a quote inside a word; put the whole operand in quotes"};
        if (std::uint8_t(d) < 0x20 || std::uint8_t(d) == 0x7F)
          return LexError{column(i), "control byte " + HexByte(d) +
                                         " in a word; write it as an escape inside quotes"};
        token.text += d;
        ++i;
      }
    }
    token.end = token.labelColon ? i - 1 : i;
    tokens.push_back(std::move(token));
  }
  return std::nullopt;
}

// The first word of a line, lower-cased: how a macro's body is searched for
// its .endm without reading the rest, which waits for the arguments.
std::string FirstWord(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != ';') ++end;
  return LowerCase(line.substr(start, end - start));
}

class Assembler {
 public:
  Assembler(std::string_view source, const AssembleOptions& options,
            const std::function<void(Diagnostic)>& report)
      : source_(source),
        options_(options),
        report_(report),
        checker_([this](Diagnostic warning, bool aboutPrevious) {
          Warning(std::move(warning), aboutPrevious);
        }) {}
  std::optional<std::string> Run();

 private:
  // What a pass builds afresh; both passes build the same, and the second
  // writes the code.
  struct PassState {
    std::vector<KpsLabelRecord> records;
    std::map<std::string, int> labelLines;  // lower-cased name: line of its first record
    std::array<std::string, kKpsHeaderFieldCount> headers;
    std::array<int, kKpsHeaderFieldCount> headerLines{};
    std::uint8_t version = kKpsVersion;
    int versionLine = 0;
    std::array<std::uint8_t, kKpsReservedSize> reserved{};
    int reservedLine = 0;
    bool labelLimitReported = false;
    std::map<std::string, std::string> constants;
    std::map<std::string, std::unique_ptr<Macro>> macros;  // by the lower-cased name
    std::vector<std::unique_ptr<Macro>> discarded;         // bodies of macros in error
    Macro* defining = nullptr;                             // until its .endm
    int definingDepth = 0;
    std::size_t address = 0;  // the code's length so far
  };
  // Where the last instruction stood, for a warning found at the next label.
  struct Place {
    int file = 0;
    int line = 0;
    int column = 0;
    std::vector<DiagnosticNote> notes;
  };

  void Pass(int pass);
  void AssembleLine(std::string_view text);
  void DefineMacroLine(std::string_view text);
  void ReportStopped();
  void AssembleTokens(std::string_view text, const std::vector<Token>& tokens);
  void DefineLabel(const Token& token);
  void AddRecord(int column, std::string name, std::string address);
  void AssembleDirective(const Token& directive, std::span<const Token> operands);
  void BeginMacro(const Token& directive, std::span<const Token> operands);
  void UseMacro(std::string_view text, const Macro& macro, const Token& head,
                std::span<const Token> operands);
  void AssembleInstruction(const Token& mnemonic, std::span<const Token> operands);
  bool EncodeOperand(const OpcodeInfo& info, OperandKind kind, const Token& token, std::string& out,
                     Form& form);
  bool FitsLength(const Token& token, std::size_t length, std::string_view what);
  void AddCode(std::string_view bytes);
  void Item(SourceItem item);
  void Error(int column, std::string message);
  void Warning(Diagnostic warning, bool aboutPrevious);
  void Deliver(Diagnostic diagnostic);
  Place Here(int column) const;

  std::string_view source_;
  const AssembleOptions& options_;
  const std::function<void(Diagnostic)>& report_;
  ProgramChecker checker_;
  int pass_ = 1;
  std::unique_ptr<PassState> state_;
  SourceReader* reader_ = nullptr;
  int depth_ = 0;  // of the line being assembled
  int lastLine_ = 0;
  std::size_t lastLineLength_ = 0;
  std::optional<std::size_t> lastInstructionColumn_;
  Place previous_;  // of the last instruction, while the checker is in a handler
  bool writing_ = false;
  std::string output_;
  int errorCount_ = 0;
};

void Assembler::Deliver(Diagnostic diagnostic) {
  if (diagnostic.severity == Diagnostic::Severity::Error) ++errorCount_;
  report_(std::move(diagnostic));
}

Assembler::Place Assembler::Here(int column) const {
  Place place{reader_->File(), reader_->LineNumber(), column, {}};
  if (depth_ > 0) place.notes = reader_->Notes();
  return place;
}

// Errors are found in the first pass; the second one finds them again and keeps quiet.
void Assembler::Error(int column, std::string message) {
  if (pass_ != 1) return;
  Place place = Here(column);
  Diagnostic diagnostic{Diagnostic::Severity::Error, place.line, column, std::move(message), {}, {},
                        std::move(place.notes)};
  if (place.file != 0) diagnostic.file = std::string(reader_->FileName(place.file));
  Deliver(std::move(diagnostic));
}

void Assembler::Warning(Diagnostic warning, bool aboutPrevious) {
  if (options_.silencedRules.contains(warning.rule)) return;
  if (options_.warningsAreErrors) warning.severity = Diagnostic::Severity::Error;
  if (warning.line > 0 || aboutPrevious) {
    const Place place = aboutPrevious ? previous_ : Here(warning.column);
    warning.line = place.line;
    if (aboutPrevious) warning.column = place.column;
    warning.notes = place.notes;
    if (place.file != 0) warning.file = std::string(reader_->FileName(place.file));
  }
  Deliver(std::move(warning));
}

// Lengths are stored in a single byte, so callers test here before they record a text or narrow
// its size to a char.
bool Assembler::FitsLength(const Token& token, std::size_t length, std::string_view what) {
  if (length <= kKpsMaxLength) return true;
  Error(token.column, std::string(what) + " is " + std::to_string(length) +
                          " bytes long; at most 255 fit in a KPS file");
  return false;
}

void Assembler::AddCode(std::string_view bytes) {
  state_->address += bytes.size();
  if (writing_) output_ += bytes;
}

void Assembler::Item(SourceItem item) {
  if (pass_ == 1) {
    checker_.Collect(item);
    return;
  }
  checker_.Check(item);
  if (item.kind == SourceItem::Kind::Instruction && checker_.InHandler())
    previous_ = Here(item.column);
}

std::optional<std::string> Assembler::Run() {
  Pass(1);
  checker_.Prepare();
  if (errorCount_ == 0) {
    const PassState& first = *state_;
    output_ =
        WriteKpsFile(KpsFile{first.version, first.reserved, first.headers, first.records, {}});
    output_.reserve(output_.size() + first.address);
    writing_ = true;
  }
  Pass(2);
  checker_.Finish();
  // The loader wants a length byte to have two bytes after it, so the code
  // must have two bytes when the text in front of it is empty (no labels, or
  // an empty last address text), and one otherwise. Lines with errors give
  // no code, so this waits for them. The errors point at the end of the source.
  const PassState& last = *state_;
  auto errorAtEnd = [&](std::string message) {
    Deliver(Diagnostic{Diagnostic::Severity::Error,
                       std::max(lastLine_, 1),
                       int(lastLineLength_ + 1),
                       std::move(message),
                       {},
                       {},
                       {}});
  };
  if (errorCount_ == 0 && last.address == 0) {
    errorAtEnd("the program has no code");
  } else if (errorCount_ == 0 && last.address < 2) {
    if (last.records.empty())
      errorAtEnd("a program without labels needs at least two bytes of code");
    else if (last.records.back().address.empty())
      errorAtEnd("the last label has an empty address text, so the code needs at least two bytes");
  }
  if (errorCount_ != 0) return std::nullopt;
  return std::move(output_);
}

void Assembler::Pass(int pass) {
  pass_ = pass;
  state_ = std::make_unique<PassState>();
  SourceReader reader(options_.fileName, source_);
  reader_ = &reader;
  while (const auto line = reader.Next()) {
    depth_ = line->depth;
    ReportStopped();
    if (depth_ == 0) {
      lastLine_ = reader.LineNumber();
      lastLineLength_ = line->text.size();
    }
    const std::size_t address = state_->address;
    const std::size_t written = output_.size();
    const int file = reader.File();
    const int lineNumber = reader.LineNumber();
    if (state_->defining != nullptr)
      DefineMacroLine(line->text);
    else
      AssembleLine(line->text);
    if (pass_ == 2 && options_.listing) {
      options_.listing(ListingLine{reader.FileName(file), lineNumber, line->depth, line->expanded,
                                   line->text, address + 1,
                                   std::string_view(output_).substr(written)});
    }
  }
  ReportStopped();
  if (state_->defining != nullptr && pass_ == 1) {
    const Macro& macro = *state_->defining;
    Deliver(Diagnostic{Diagnostic::Severity::Error,
                       macro.line,
                       1,
                       "the macro " + macro.name + " has no .endm",
                       {},
                       macro.file == 0 ? std::string() : std::string(reader.FileName(macro.file)),
                       {}});
  }
  reader_ = nullptr;
}

void Assembler::ReportStopped() {
  auto stopped = reader_->TakeStopped();
  if (!stopped || pass_ != 1) return;
  Diagnostic diagnostic{
      Diagnostic::Severity::Error, stopped->line, 1, std::move(stopped->message), {}, {}, {}};
  if (stopped->file != 0) diagnostic.file = std::string(reader_->FileName(stopped->file));
  Deliver(std::move(diagnostic));
}

void Assembler::DefineMacroLine(std::string_view text) {
  Macro& macro = *state_->defining;
  if (depth_ != state_->definingDepth || reader_->File() != macro.file) {
    Error(1, "the file of the macro " + macro.name + " ends before its .endm");
    state_->defining = nullptr;
    AssembleLine(text);
    return;
  }
  const std::string word = FirstWord(text);
  if (word == ".endm") {
    state_->defining = nullptr;
    return;
  }
  if (word == ".macro") {
    Error(1, "a .macro inside the macro " + macro.name + "; close it with .endm first");
    return;
  }
  macro.body.push_back(Macro::Line{reader_->File(), reader_->LineNumber(), std::string(text)});
}

void Assembler::AssembleLine(std::string_view text) {
  for (auto& notice : reader_->TakeNotices())
    if (pass_ == 1)
      Warning(Diagnostic{Diagnostic::Severity::Warning,
                         1,
                         notice.column,
                         std::move(notice.message),
                         "macro-escape",
                         {},
                         {}},
              false);
  std::vector<Token> tokens;
  std::string_view comment;
  if (auto error = Lex(text, tokens, comment)) {
    Error(error->column, std::move(error->message));
    return;
  }
  AssembleTokens(text, tokens);
  if (IsRunOnComment(comment)) Item(SourceItem{SourceItem::Kind::RunOnMark, 0, 0, {}, nullptr, {}});
}

void Assembler::AssembleTokens(std::string_view text, const std::vector<Token>& tokens) {
  std::size_t next = 0;
  for (; next < tokens.size(); ++next) {
    const Token& token = tokens[next];
    bool bareLabel = token.form == Form::Bare && !token.text.empty() && token.text.back() == ':';
    if (!bareLabel && !token.labelColon) break;
    DefineLabel(token);
  }
  if (next == tokens.size()) return;
  const Token& head = tokens[next];
  std::span<const Token> operands(tokens.data() + next + 1, tokens.size() - next - 1);
  for (const auto& operand : operands) {
    if (operand.labelColon) {
      Error(operand.column, "a label must come first on its line");
      return;
    }
  }
  if (head.form != Form::Bare) {
    Error(head.column, "expected an instruction or a directive, found quoted text");
  } else if (head.text[0] == '.') {
    AssembleDirective(head, operands);
  } else if (const auto macro = state_->macros.find(LowerCase(head.text));
             macro != state_->macros.end()) {
    UseMacro(text, *macro->second, head, operands);
  } else {
    AssembleInstruction(head, operands);
  }
}

void Assembler::DefineLabel(const Token& token) {
  std::string name = token.text;
  if (!token.labelColon) {
    name.pop_back();
    if (name.empty()) {
      Error(token.column, "a label needs a name before its colon (write \"\": for the empty name)");
      return;
    }
  }
  if (!FitsLength(token, name.size(), "the label name")) return;
  std::string lower = LowerCase(name);
  if (auto earlier = state_->labelLines.find(lower); earlier != state_->labelLines.end()) {
    Error(token.column, "the label " + ShowWord(name) + " is already defined on line " +
                            std::to_string(earlier->second) +
                            " (label names ignore letter case; a .label directive adds a "
                            "second record on purpose)");
    return;
  }
  state_->labelLines.emplace(lower, reader_->LineNumber());
  Item(SourceItem{SourceItem::Kind::Label, reader_->LineNumber(), token.column, name, nullptr, {}});
  AddRecord(token.column, std::move(name), std::to_string(state_->address + 1));
}

void Assembler::AddRecord(int column, std::string name, std::string address) {
  auto& records = state_->records;
  if (records.size() >= kKpsMaxLabels) {
    if (!state_->labelLimitReported)
      Error(column, "more than 255 labels; a KPS file holds at most 255");
    state_->labelLimitReported = true;
    return;
  }
  records.push_back(KpsLabelRecord{std::move(name), std::move(address)});
}

void Assembler::BeginMacro(const Token& directive, std::span<const Token> operands) {
  if (reader_->InExpansion()) {
    Error(directive.column, "a macro cannot be defined inside the expansion of another");
    return;
  }
  auto macro = std::make_unique<Macro>();
  macro->file = reader_->File();
  macro->line = reader_->LineNumber();
  auto problem = [&]() -> std::optional<std::pair<int, std::string>> {
    if (operands.empty() || operands[0].form != Form::Bare)
      return std::pair{directive.column, ".macro takes a name and the names of its parameters"};
    macro->name = operands[0].text;
    if (FindMnemonic(macro->name) != nullptr || macro->name[0] == '.')
      return std::pair{operands[0].column, "the macro " + macro->name +
                                               " has the name of an instruction or a directive"};
    for (const auto& parameter : operands.subspan(1)) {
      const bool word = parameter.form == Form::Bare &&
                        std::all_of(parameter.text.begin(), parameter.text.end(), [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                 (c >= '0' && c <= '9') || c == '_';
                        });
      if (!word) return std::pair{parameter.column, "a parameter's name is letters, digits and _"};
      for (const auto& earlier : macro->parameters)
        if (EqualsIgnoringCase(earlier, parameter.text))
          return std::pair{parameter.column, "the parameter " + parameter.text + " is named twice"};
      macro->parameters.push_back(parameter.text);
    }
    if (const auto earlier = state_->macros.find(LowerCase(macro->name));
        earlier != state_->macros.end())
      return std::pair{operands[0].column, "the macro " + macro->name +
                                               " is already defined on line " +
                                               std::to_string(earlier->second->line)};
    return std::nullopt;
  }();
  // The body is taken even after an error, so that its lines are not read as code.
  state_->defining = macro.get();
  state_->definingDepth = depth_;
  if (problem) {
    Error(problem->first, std::move(problem->second));
    state_->discarded.push_back(std::move(macro));
    return;
  }
  state_->macros.emplace(LowerCase(macro->name), std::move(macro));
}

void Assembler::UseMacro(std::string_view text, const Macro& macro, const Token& head,
                         std::span<const Token> operands) {
  if (operands.size() != macro.parameters.size()) {
    std::string names;
    for (const auto& parameter : macro.parameters) names += " " + parameter;
    Error(operands.size() > macro.parameters.size() ? operands[macro.parameters.size()].column
                                                    : head.column,
          "the macro " + macro.name + " takes " + std::to_string(macro.parameters.size()) +
              (macro.parameters.size() == 1 ? " argument" : " arguments") +
              (names.empty() ? "" : " (" + names.substr(1) + ")") + ", " +
              std::to_string(operands.size()) +
              (operands.size() == 1 ? " is given" : " are given"));
    return;
  }
  std::vector<std::string> arguments;
  for (const auto& operand : operands)
    arguments.emplace_back(text.substr(std::size_t(operand.column - 1),
                                       operand.end - std::size_t(operand.column - 1)));
  if (auto error = reader_->Expand(macro, std::move(arguments))) Error(head.column, *error);
}

void Assembler::AssembleDirective(const Token& directive, std::span<const Token> operands) {
  const std::string name = LowerCase(directive.text);
  auto expectCount = [&](std::size_t count, std::string_view what) {
    if (operands.size() == count) return true;
    int column = operands.size() > count ? operands[count].column : directive.column;
    Error(column, name + " takes " + std::string(what) + ", " + std::to_string(operands.size()) +
                      (operands.size() == 1 ? " is given" : " are given"));
    return false;
  };
  auto byteNumber = [&](const Token& token) -> std::optional<std::uint8_t> {
    std::optional<std::uint8_t> value;
    if (token.form == Form::Bare) value = ParseByteNumber(token.text);
    if (!value) Error(token.column, "expected a number from 0 to 255 (decimal or 0x hex)");
    return value;
  };

  for (std::size_t field = 0; field < std::size(kHeaderDirectives); ++field) {
    if (name != kHeaderDirectives[field]) continue;
    if (!expectCount(1, "one text (put a text with blanks in quotes)")) return;
    if (state_->headerLines[field] != 0) {
      Error(directive.column,
            name + " is already given on line " + std::to_string(state_->headerLines[field]));
      return;
    }
    if (!FitsLength(operands[0], operands[0].text.size(), "the header text")) return;
    state_->headers[field] = operands[0].text;
    state_->headerLines[field] = reader_->LineNumber();
    return;
  }
  if (name == ".format") {
    if (!expectCount(1, "one number")) return;
    if (state_->versionLine != 0) {
      Error(directive.column,
            ".format is already given on line " + std::to_string(state_->versionLine));
      return;
    }
    if (auto value = byteNumber(operands[0])) {
      state_->version = *value;
      state_->versionLine = reader_->LineNumber();
    }
  } else if (name == ".reserved") {
    if (!expectCount(3, "three numbers")) return;
    if (state_->reservedLine != 0) {
      Error(directive.column,
            ".reserved is already given on line " + std::to_string(state_->reservedLine));
      return;
    }
    std::array<std::uint8_t, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
      auto value = byteNumber(operands[i]);
      if (!value) return;
      values[i] = *value;
    }
    state_->reserved = values;
    state_->reservedLine = reader_->LineNumber();
  } else if (name == ".bytes") {
    if (operands.empty()) {
      Error(directive.column, ".bytes takes numbers from 0 to 255 and quoted texts");
      return;
    }
    std::string data;
    for (const auto& operand : operands) {
      if (operand.form != Form::Bare) {
        data += operand.text;
      } else if (auto value = byteNumber(operand)) {
        data += char(*value);
      } else {
        return;
      }
    }
    AddCode(data);
    Item(SourceItem{
        SourceItem::Kind::Data, reader_->LineNumber(), directive.column, {}, nullptr, {}});
  } else if (name == ".label") {
    if (!expectCount(2, "a label name and an address text")) return;
    if (!FitsLength(operands[0], operands[0].text.size(), "the label name") ||
        !FitsLength(operands[1], operands[1].text.size(), "the address text"))
      return;
    state_->labelLines.emplace(LowerCase(operands[0].text), reader_->LineNumber());
    Item(SourceItem{SourceItem::Kind::Label,
                    reader_->LineNumber(),
                    directive.column,
                    operands[0].text,
                    nullptr,
                    {}});
    AddRecord(directive.column, operands[0].text, operands[1].text);
  } else if (name == ".include") {
    if (!expectCount(1, "one file name in double quotes")) return;
    if (operands[0].form != Form::DoubleQuoted) {
      Error(operands[0].column, ".include takes the file name in double quotes");
      return;
    }
    if (auto error = reader_->Include(operands[0].text, options_.includes))
      Error(operands[0].column, std::move(*error));
  } else if (name == ".macro") {
    BeginMacro(directive, operands);
  } else if (name == ".endm") {
    Error(directive.column, ".endm without a .macro before it");
  } else if (name == ".const") {
    if (!expectCount(2, "a name and a text")) return;
    const Token& constant = operands[0];
    if (constant.form != Form::Bare) {
      Error(constant.column, "a constant's name is a word, not quoted text");
      return;
    }
    if (!FitsLength(operands[1], operands[1].text.size(), "the constant's text")) return;
    if (!state_->constants.try_emplace(constant.text, operands[1].text).second)
      Error(constant.column, "the constant " + constant.text + " is already defined");
  } else {
    std::string names;
    for (auto known : kHeaderDirectives) names += " " + std::string(known);
    for (auto known : kOtherDirectives) names += " " + std::string(known);
    Error(directive.column,
          "unknown directive " + ShowWord(directive.text) + "; the directives are" + names);
  }
}

void Assembler::AssembleInstruction(const Token& mnemonic, std::span<const Token> operands) {
  const OpcodeInfo* info = FindMnemonic(mnemonic.text);
  if (!info) {
    Error(mnemonic.column, "unknown instruction " + ShowWord(mnemonic.text));
    return;
  }
  if (operands.size() != info->operandCount) {
    std::string expected = std::string(info->mnemonic) + " takes ";
    if (info->operandCount == 0) {
      expected += "no operands";
    } else {
      expected += std::to_string(info->operandCount) +
                  (info->operandCount == 1 ? " operand (" : " operands (");
      for (std::size_t i = 0; i < info->operandCount; ++i) {
        if (i > 0) expected += ' ';
        expected += OperandKindName(info->operands[i]);
      }
      expected += ')';
    }
    expected += ", " + std::to_string(operands.size()) +
                (operands.size() == 1 ? " is given" : " are given");
    int column = operands.size() > info->operandCount ? operands[info->operandCount].column
                                                      : mnemonic.column;
    Error(column, std::move(expected));
    return;
  }
  std::string encoded(info->bytes, 2);
  SourceItem item{
      SourceItem::Kind::Instruction, reader_->LineNumber(), mnemonic.column, {}, info, {}};
  for (std::size_t i = 0; i < info->operandCount; ++i) {
    const std::size_t start = encoded.size();
    Form form = operands[i].form;
    if (!EncodeOperand(*info, info->operands[i], operands[i], encoded, form)) return;
    // The operand's bytes without their length byte.
    const bool raw =
        info->operands[i] == OperandKind::Mode || info->operands[i] == OperandKind::Kind;
    item.operands.push_back(
        SourceOperand{encoded.substr(start + (raw ? 0 : 1)), operands[i].column, form});
  }
  if ((info->op == Op::Dimint || info->op == Op::Dimstr) &&
      state_->constants.contains(item.operands[0].bytes)) {
    Error(operands[0].column, "the variable " + item.operands[0].bytes +
                                  " has the name of a constant, which takes its place where a "
                                  "literal goes; rename one of them");
    return;
  }
  AddCode(encoded);
  Item(std::move(item));
}

bool Assembler::EncodeOperand(const OpcodeInfo& info, OperandKind kind, const Token& token,
                              std::string& out, Form& form) {
  const std::string mnemonic(info.mnemonic);
  if (kind == OperandKind::Mode) {
    std::optional<char> byte;
    if (token.form == Form::Bare) byte = ModeByteOfWord(info.op, token.text);
    if (!byte && token.text.size() == 1) byte = token.text[0];
    if (!byte) {
      std::string words;
      for (const auto& mode : kModeWords)
        if (mode.op == info.op) words += std::string(mode.word) + ", ";
      Error(token.column, mnemonic + "'s mode is " + words + "or one character");
      return false;
    }
    out += *byte;
    return true;
  }
  if (kind == OperandKind::Kind) {
    std::optional<std::uint8_t> value;
    if (token.form == Form::Bare) {
      value = KindOfWord(token.text);
      if (!value) value = ParseByteNumber(token.text);
    }
    if (!value) {
      std::string words;
      for (const auto& entry : kKindWords) words += std::string(entry.word) + ", ";
      Error(token.column, mnemonic + "'s kind is " + words + "or a number from 0 to 255");
      return false;
    }
    out += char(*value);
    return true;
  }
  // A text operand tells a literal from a variable name by its quote marks,
  // so double-quoted source text keeps them in the operand.
  std::string bytes = token.text;
  const bool literalPlace = kind == OperandKind::Lit || kind == OperandKind::Num ||
                            kind == OperandKind::Txt || kind == OperandKind::Keplet;
  if (const auto constant = state_->constants.find(token.text);
      literalPlace && token.form == Form::Bare && constant != state_->constants.end()) {
    bytes = constant->second;
    form = Form::DoubleQuoted;
    if (kind == OperandKind::Num && NumberToText(TextToNumber(bytes)) != bytes) {
      Error(token.column, "the constant " + token.text + " is " + ShowWord(bytes) +
                              ", which is not a number as the interpreter writes one, so " +
                              mnemonic + " would read it as the name of a variable");
      return false;
    }
    if (kind == OperandKind::Num) form = Form::Bare;
  }
  const bool quotedLiteral = kind == OperandKind::Txt && form == Form::DoubleQuoted;
  if (quotedLiteral) bytes = '"' + bytes + '"';
  if (!FitsLength(token, bytes.size(),
                  quotedLiteral ? "the operand with its two quote marks" : "the operand"))
    return false;
  out += char(bytes.size());
  out += bytes;
  return true;
}

}  // namespace

std::optional<std::string> AssembleSource(std::string_view source, const AssembleOptions& options,
                                          const std::function<void(Diagnostic)>& report) {
  return Assembler(source, options, report).Run();
}

Assembly Assemble(std::string_view source, const AssembleOptions& options) {
  Assembly assembly;
  auto bytes = AssembleSource(source, options, [&](Diagnostic diagnostic) {
    assembly.diagnostics.push_back(std::move(diagnostic));
  });
  if (bytes) assembly.bytes = std::move(*bytes);
  return assembly;
}

}  // namespace keplets::kps
