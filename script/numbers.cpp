// Numbers travel between programs and the kernel as text; these are the only
// rules by which text becomes a number and back.
#include "script/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "script/integer_text.h"

namespace keplets {
namespace {

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The strtod white space of the "C" locale.
bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// "&H1F", "&o17", "&b101" and "&17" (octal straight after the ampersand).
double AmpersandNumber(std::string_view text) {
  int base = 8;
  std::size_t i = 1;
  switch (text[1]) {
    case 'H':
    case 'h':
      base = 16;
      i = 2;
      break;
    case 'B':
    case 'b':
      base = 2;
      i = 2;
      break;
    case 'O':
    case 'o':
      base = 8;
      i = 2;
      break;
    default:
      break;
  }
  double value = 0.0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base) break;
    value = value * base + digit;
  }
  return value;
}

// The longest prefix of the form [white space][sign]digits[.digits][(E|e|D|d)[sign]digits].
double DecimalNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDecimalDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDecimalDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  std::size_t end = i;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDecimalDigit(text[j])) {
      while (j < text.size() && IsDecimalDigit(text[j])) ++j;
      end = j;
    }
  }
  std::string number(text.substr(start, end - start));
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'e';
  double value = 0.0;
#if defined(__cpp_lib_to_chars)
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) value = std::strtod(number.c_str(), nullptr);
#else
  // A standard library without a floating from_chars (the web build's):
  // strtod reads the same digits to the same double in the "C" locale, which
  // the system never leaves, and gives what the fallback above gives out of
  // range.
  value = std::strtod(number.c_str(), nullptr);
#endif
  return negative ? -value : value;
}

}  // namespace

double TextToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  if (text.size() >= 2 && text[0] == '&') return AmpersandNumber(text);
  return DecimalNumber(text);
}

double RoundHalfToEven(double x) {
  if (!std::isfinite(x)) return x;
  const double below = std::floor(x);
  const double fraction = x - below;  // exact: x and its floor are close
  if (fraction > 0.5) return below + 1.0;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::int32_t RoundToInteger(double x) {
  const double rounded = RoundHalfToEven(x);
  // Written so that NaN fails the test too.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return kInt32Min;
  return static_cast<std::int32_t>(rounded);
}

std::optional<std::int64_t> RoundToInteger64(double x) {
  const double rounded = RoundHalfToEven(x);
  // 2^63 itself is one past the largest 64-bit value.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

std::int32_t TextToRoundedInteger(std::string_view text) {
  if (text.empty()) return 0;
  const bool negative = text[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  const std::size_t length = text.size() - first;
  if (length >= 1 && length <= 10) {
    std::int64_t value = 0;
    std::size_t i = first;
    for (; i < text.size(); ++i) {
      const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    if (i == text.size()) {
      if (negative) value = -value;
      if (value < kInt32Min || value > kInt32Max) return kInt32Min;
      return static_cast<std::int32_t>(value);
    }
  }
  return RoundToInteger(TextToNumber(text));
}

std::string IntegerToText(std::int32_t i) {
  std::string text;
  AssignIntegerText(text, i);
  return text;
}

void AssignIntegerText(std::string& out, std::int32_t i) {
  char buffer[24];
  out.assign(buffer, FormatInteger(i, buffer));
}

std::string NumberToText(double x) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.16g", x);
  return std::string(buffer, length > 0 ? std::size_t(length) : 0);
}

}  // namespace keplets
