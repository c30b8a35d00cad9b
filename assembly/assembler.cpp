#include "assembly/assembler.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <span>

#include "assembly/syntax.h"
#include "assembly/warnings.h"
#include "base/digits.h"
#include "base/files.h"
#include "base/text.h"
#include "script/kps_file.h"

namespace keplets::kps {

bool Assembly::Succeeded() const {
  for (const auto& diagnostic : diagnostics)
    if (diagnostic.severity == Diagnostic::Severity::Error) return false;
  return true;
}

std::string FormatDiagnostic(std::string_view fileName, const Diagnostic& diagnostic) {
  std::string text(fileName);
  if (diagnostic.line > 0) {
    text += ':' + std::to_string(diagnostic.line) + ':' + std::to_string(diagnostic.column);
  }
  text += diagnostic.severity == Diagnostic::Severity::Error ? ": error: " : ": warning: ";
  text += diagnostic.message;
  if (!diagnostic.rule.empty()) text += " [-W" + diagnostic.rule + "]";
  return text;
}

namespace {

using Form = SourceOperand::Form;

struct Token {
  Form form = Form::Bare;
  std::string text;  // the bytes it stands for, escapes resolved
  int column = 0;
  bool labelColon = false;  // quoted text followed directly by a colon
};

struct LexError {
  int column = 0;
  std::string message;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
    tokens.push_back(std::move(token));
  }
  return std::nullopt;
}

class Assembler {
 public:
  explicit Assembler(const AssembleOptions& options) : options_(options) {}
  Assembly Run(std::string_view source);

 private:
  void AssembleLine(std::string_view text);
  void AssembleTokens(const std::vector<Token>& tokens);
  void DefineLabel(const Token& token);
  void AddRecord(int column, std::string name, std::string address);
  void AssembleDirective(const Token& directive, std::span<const Token> operands);
  void AssembleInstruction(const Token& mnemonic, std::span<const Token> operands);
  bool EncodeOperand(const OpcodeInfo& info, OperandKind kind, const Token& token,
                     std::string& out);
  bool FitsLength(const Token& token, std::size_t length, std::string_view what);
  void Report(Diagnostic::Severity severity, int line, int column, std::string message);
  void Error(int column, std::string message) {
    Report(Diagnostic::Severity::Error, line_, column, std::move(message));
  }

  int line_ = 0;
  std::size_t lastLineLength_ = 0;
  std::string code_;
  std::vector<CodeLine> codeLines_;
  std::vector<KpsLabelRecord> records_;
  std::map<std::string, int> labelLines_;  // lower-cased name: line of its first record
  // The source as the warnings read it.
  std::vector<SourceItem> items_;
  const AssembleOptions& options_;
  std::array<std::string, kKpsHeaderFieldCount> headers_;
  std::array<int, kKpsHeaderFieldCount> headerLines_{};
  std::uint8_t version_ = kKpsVersion;
  int versionLine_ = 0;
  std::array<std::uint8_t, kKpsReservedSize> reserved_{};
  int reservedLine_ = 0;
  bool labelLimitReported_ = false;
  int errorCount_ = 0;
  std::vector<Diagnostic> diagnostics_;
};

void Assembler::Report(Diagnostic::Severity severity, int line, int column, std::string message) {
  if (severity == Diagnostic::Severity::Error) ++errorCount_;
  diagnostics_.push_back(Diagnostic{severity, line, column, std::move(message), {}});
}

bool Assembler::FitsLength(const Token& token, std::size_t length, std::string_view what) {
  if (length <= kKpsMaxLength) return true;
  Error(token.column, std::string(what) + " is " + std::to_string(length) +
                          " bytes long; at most 255 fit in a KPS file");
  return false;
}

Assembly Assembler::Run(std::string_view source) {
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ++line_;
    lastLineLength_ = text.size();
    AssembleLine(text);
    start = end + 1;
  }

  for (auto& warning : CheckProgram(items_)) {
    if (options_.silencedRules.contains(warning.rule)) continue;
    if (options_.warningsAreErrors) warning.severity = Diagnostic::Severity::Error;
    Report(warning.severity, warning.line, warning.column, std::move(warning.message));
    diagnostics_.back().rule = std::move(warning.rule);
  }
  // The loader wants a length byte to have two bytes after it, so the code
  // must have two bytes when the text in front of it is empty (no labels, or
  // an empty last address text), and one otherwise. Lines with errors give
  // no code, so this waits for them. The errors point at the end of the source.
  line_ = std::max(line_, 1);
  auto errorAtEnd = [&](std::string message) {
    Report(Diagnostic::Severity::Error, line_, int(lastLineLength_ + 1), std::move(message));
  };
  if (errorCount_ == 0 && code_.empty()) {
    errorAtEnd("the program has no code");
  } else if (errorCount_ == 0 && code_.size() < 2) {
    if (records_.empty())
      errorAtEnd("a program without labels needs at least two bytes of code");
    else if (records_.back().address.empty())
      errorAtEnd("the last label has an empty address text, so the code needs at least two bytes");
  }

  Assembly assembly;
  assembly.diagnostics = std::move(diagnostics_);
  if (!assembly.Succeeded()) return assembly;

  assembly.bytes = WriteKpsFile(KpsFile{version_, reserved_, headers_, records_, code_});
  assembly.codeLines = std::move(codeLines_);
  return assembly;
}

void Assembler::AssembleLine(std::string_view text) {
  std::vector<Token> tokens;
  std::string_view comment;
  if (auto error = Lex(text, tokens, comment)) {
    Error(error->column, std::move(error->message));
    return;
  }
  AssembleTokens(tokens);
  if (IsRunOnComment(comment))
    items_.push_back(SourceItem{SourceItem::Kind::RunOnMark, line_, 0, {}, nullptr, {}});
}

void Assembler::AssembleTokens(const std::vector<Token>& tokens) {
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
  if (auto earlier = labelLines_.find(lower); earlier != labelLines_.end()) {
    Error(token.column, "the label " + ShowWord(name) + " is already defined on line " +
                            std::to_string(earlier->second) +
                            " (label names ignore letter case; a .label directive adds a "
                            "second record on purpose)");
    return;
  }
  labelLines_.emplace(lower, line_);
  items_.push_back(SourceItem{SourceItem::Kind::Label, line_, token.column, name, nullptr, {}});
  AddRecord(token.column, std::move(name), std::to_string(code_.size() + 1));
}

void Assembler::AddRecord(int column, std::string name, std::string address) {
  if (records_.size() >= kKpsMaxLabels) {
    if (!labelLimitReported_) Error(column, "more than 255 labels; a KPS file holds at most 255");
    labelLimitReported_ = true;
    return;
  }
  records_.push_back(KpsLabelRecord{std::move(name), std::move(address)});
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
    if (headerLines_[field] != 0) {
      Error(directive.column,
            name + " is already given on line " + std::to_string(headerLines_[field]));
      return;
    }
    if (!FitsLength(operands[0], operands[0].text.size(), "the header text")) return;
    headers_[field] = operands[0].text;
    headerLines_[field] = line_;
    return;
  }
  if (name == ".format") {
    if (!expectCount(1, "one number")) return;
    if (versionLine_ != 0) {
      Error(directive.column, ".format is already given on line " + std::to_string(versionLine_));
      return;
    }
    if (auto value = byteNumber(operands[0])) {
      version_ = *value;
      versionLine_ = line_;
    }
  } else if (name == ".reserved") {
    if (!expectCount(3, "three numbers")) return;
    if (reservedLine_ != 0) {
      Error(directive.column,
            ".reserved is already given on line " + std::to_string(reservedLine_));
      return;
    }
    std::array<std::uint8_t, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
      auto value = byteNumber(operands[i]);
      if (!value) return;
      values[i] = *value;
    }
    reserved_ = values;
    reservedLine_ = line_;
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
    code_ += data;
    items_.push_back(SourceItem{SourceItem::Kind::Data, line_, directive.column, {}, nullptr, {}});
  } else if (name == ".label") {
    if (!expectCount(2, "a label name and an address text")) return;
    if (!FitsLength(operands[0], operands[0].text.size(), "the label name") ||
        !FitsLength(operands[1], operands[1].text.size(), "the address text"))
      return;
    labelLines_.emplace(LowerCase(operands[0].text), line_);
    items_.push_back(SourceItem{
        SourceItem::Kind::Label, line_, directive.column, operands[0].text, nullptr, {}});
    AddRecord(directive.column, operands[0].text, operands[1].text);
  } else {
    Error(directive.column, "unknown directive " + ShowWord(directive.text) +
                                "; the directives are .title .author .version .format "
                                ".reserved .bytes .label");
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
  SourceItem item{SourceItem::Kind::Instruction, line_, mnemonic.column, {}, info, {}};
  for (std::size_t i = 0; i < info->operandCount; ++i) {
    const std::size_t start = encoded.size();
    if (!EncodeOperand(*info, info->operands[i], operands[i], encoded)) return;
    // The operand's bytes without their length byte.
    const bool raw =
        info->operands[i] == OperandKind::Mode || info->operands[i] == OperandKind::Kind;
    item.operands.push_back(
        SourceOperand{encoded.substr(start + (raw ? 0 : 1)), operands[i].column, operands[i].form});
  }
  codeLines_.push_back(CodeLine{std::int32_t(code_.size() + 1), line_});
  code_ += encoded;
  items_.push_back(std::move(item));
}

bool Assembler::EncodeOperand(const OpcodeInfo& info, OperandKind kind, const Token& token,
                              std::string& out) {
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
  const bool quotedLiteral = kind == OperandKind::Txt && token.form == Form::DoubleQuoted;
  if (quotedLiteral) bytes = '"' + bytes + '"';
  if (!FitsLength(token, bytes.size(),
                  quotedLiteral ? "the operand with its two quote marks" : "the operand"))
    return false;
  out += char(bytes.size());
  out += bytes;
  return true;
}

}  // namespace

Assembly Assemble(std::string_view source, const AssembleOptions& options) {
  return Assembler(options).Run(source);
}

int AssembleFile(const std::string& sourcePath, const std::string& outputPath,
                 std::ostream& messages, const AssembleOptions& options) {
  std::string failure;
  std::optional<std::string> source = ReadWholeFile(sourcePath, failure);
  if (!source) {
    messages << "kpsasm: cannot read " << sourcePath << ": " << failure << '\n';
    return 1;
  }
  Assembly assembly = Assemble(*source, options);
  for (const auto& diagnostic : assembly.diagnostics)
    messages << FormatDiagnostic(sourcePath, diagnostic) << '\n';
  if (!assembly.Succeeded()) return 1;
  std::error_code unused;
  if (std::filesystem::equivalent(sourcePath, outputPath, unused)) {
    messages << "kpsasm: " << outputPath << " is the source file; name another output\n";
    return 1;
  }
  if (!WriteWholeFile(outputPath, assembly.bytes, failure)) {
    messages << "kpsasm: cannot write " << outputPath << ": " << failure << '\n';
    return 1;
  }
  return 0;
}

}  // namespace keplets::kps
