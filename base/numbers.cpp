// Numbers travel between programs and the kernel as text; these are the only
// rules by which text becomes a number and back.
#include "base/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/digits.h"
#include "base/integer_text.h"
#include "base/text.h"

namespace keplets {
namespace {

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t kUint32Max = std::numeric_limits<std::uint32_t>::max();

// The strtod white space of the "C" locale.
bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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
  // Up to fifteen digits with no point and no exponent are an integer that a
  // double holds exactly: what the library would read, without its call
  // (whose long-double arithmetic the web build does in software).
  if (end == start + digits && digits <= 15) {
    std::int64_t whole = 0;
    for (std::size_t k = start; k < end; ++k) whole = whole * 10 + (text[k] - '0');
    return negative ? -double(whole) : double(whole);
  }
  return DecimalNumberByLibrary(text.substr(start, end - start), negative);
}

}  // namespace

double DecimalNumberByLibrary(std::string_view digits, bool negative) {
  std::string number(digits);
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

namespace {

// A control property's number with its sign apart; only a decimal number
// carries a sign.
struct SignedMagnitude {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

SignedMagnitude ReadControlNumber(std::string_view text, std::uint64_t limit) {
  text = TrimLeadingBlanks(text);
  if (const auto ampersand = OctalDefaultAmpersandNumber(text))
    return {false, ReadDigits(ampersand->digits, ampersand->base, limit)};
  SignedMagnitude number;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  number.magnitude = ReadDigits(text, 10, limit);
  return number;
}

}  // namespace

double TextToNumber(std::string_view text) {
  text = TrimLeadingBlanks(text);
  if (const auto ampersand = OctalDefaultAmpersandNumber(text)) {
    // Worked out in doubles, so that no number of digits overflows.
    const double base = ampersand->base;
    double value = 0.0;
    ForEachDigit(ampersand->digits, ampersand->base,
                 [&](int digit) { value = value * base + digit; });
    return value;
  }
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
  // A whole number in the 32-bit range prints its digits under "%.16g";
  // minus zero, which prints "-0", takes the library's way.
  if (x >= -2147483648.0 && x <= 2147483647.0 && x == double(std::int32_t(x)) &&
      !(x == 0 && std::signbit(x))) {
    char buffer[24];
    return std::string(buffer, FormatInteger(std::int32_t(x), buffer));
  }
  return NumberToTextByLibrary(x);
}

std::string NumberToTextByLibrary(double x) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.16g", x);
  return std::string(buffer, length > 0 ? std::size_t(length) : 0);
}

std::uint32_t AddressTextToNumber(std::string_view text) {
  text = TrimLeadingBlanks(text);
  const AmpersandNumber number = LetteredAmpersandNumber(text).value_or(AmpersandNumber{10, text});
  return std::uint32_t(ReadDigits(number.digits, number.base, kUint32Max));
}

std::int32_t ReadControlInteger(std::string_view text) {
  const SignedMagnitude number = ReadControlNumber(text, kUint32Max);
  const auto bits = std::uint32_t(number.magnitude);
  return std::int32_t(number.negative ? 0u - bits : bits);
}

std::int64_t ReadControlInteger64(std::string_view text) {
  constexpr auto kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
  // One more for the minus side, so that the lowest 64-bit number reads whole.
  const SignedMagnitude number = ReadControlNumber(text, kMax + 1);
  if (number.negative) return std::int64_t(0u - number.magnitude);
  return std::int64_t(std::min(number.magnitude, kMax));
}

}  // namespace keplets
