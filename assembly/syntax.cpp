#include "assembly/syntax.h"

#include "base/digits.h"
#include "base/text.h"

namespace keplets::kps {

const OpcodeInfo* FindMnemonic(std::string_view word) {
  for (const auto& info : kOpcodes)
    if (EqualsIgnoringCase(info.mnemonic, word)) return &info;
  return nullptr;
}

std::string_view OperandKindName(OperandKind kind) {
  switch (kind) {
    case OperandKind::Label:
      return "label";
    case OperandKind::Var:
      return "variable";
    case OperandKind::Num:
      return "number";
    case OperandKind::Txt:
      return "text";
    case OperandKind::Lit:
      return "literal";
    case OperandKind::Keplet:
      return "keplet";
    case OperandKind::Mode:
      return "mode";
    case OperandKind::Kind:
      return "kind";
  }
  return "operand";
}

std::optional<std::size_t> StoredOperand(Op op) {
  switch (op) {
    case Op::Let:
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
    case Op::Cat:
      return 0;
    case Op::Keys:
      return 1;
    case Op::Kopen:
      return 5;
    default:
      return std::nullopt;
  }
}

std::optional<char> ModeByteOfWord(Op op, std::string_view word) {
  for (const auto& mode : kModeWords)
    if (mode.op == op && EqualsIgnoringCase(mode.word, word)) return mode.byte;
  return std::nullopt;
}

std::optional<std::string_view> WordOfModeByte(Op op, char byte) {
  for (const auto& mode : kModeWords)
    if (mode.op == op && mode.byte == byte) return mode.word;
  return std::nullopt;
}

std::optional<std::uint8_t> KindOfWord(std::string_view word) {
  for (const auto& kind : kKindWords)
    if (EqualsIgnoringCase(kind.word, word)) return kind.kind;
  return std::nullopt;
}

std::optional<std::string_view> WordOfKind(std::uint8_t kind) {
  for (const auto& entry : kKindWords)
    if (entry.kind == kind) return entry.word;
  return std::nullopt;
}

std::optional<std::uint8_t> ParseByteNumber(std::string_view word) {
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  }
  if (word.empty()) return std::nullopt;
  int value = 0;
  for (char c : word) {
    const int digit = DigitOfBase(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > 255) return std::nullopt;
  }
  return std::uint8_t(value);
}

bool IsBareWord(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    auto byte = std::uint8_t(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '\'' || c == ';') return false;
  }
  return true;
}

std::string QuoteText(std::string_view bytes, char quote) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted(1, quote);
  for (char c : bytes) {
    auto byte = std::uint8_t(c);
    if (c == '\\' || c == quote) {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    } else {
      quoted += c;
    }
  }
  quoted += quote;
  return quoted;
}

std::string ShowWord(std::string_view text) {
  return IsBareWord(text) ? std::string(text) : QuoteText(text, '"');
}

}  // namespace keplets::kps
