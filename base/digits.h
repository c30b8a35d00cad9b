// Digits of the bases in which the system reads numbers: 2, 8, 10 and 16.
// Every reading of a number (the number rules, label addresses, control
// properties, the assembler's byte numbers) finds its digits here.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace keplets {

constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of 0 to 9, a to f or A to F; -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the byte as a digit of the base (2 to 16), or -1.
constexpr int DigitOfBase(char c, int base) {
  const int digit = HexDigitValue(c);
  return digit < base ? digit : -1;
}

// Calls take(digit) for each digit of the base at the start of the text, up
// to the first byte that is none; returns how many there were.
template <typename Take>
constexpr std::size_t ForEachDigit(std::string_view text, int base, Take take) {
  std::size_t count = 0;
  for (; count < text.size(); ++count) {
    const int digit = DigitOfBase(text[count], base);
    if (digit < 0) break;
    take(digit);
  }
  return count;
}

// The whole text as a decimal integer of the type (a minus sign in front for
// a signed one): false when anything else is there or it does not fit.
template <typename Int>
bool ReadWholeInteger(std::string_view text, Int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// The digits of the base at the start of the text as an unsigned number that
// stops growing at the limit.
std::uint64_t ReadDigits(std::string_view text, int base, std::uint64_t limit);

// A number written with an ampersand in front: its base and its digits.
struct AmpersandNumber {
  int base = 10;
  std::string_view digits;
};

// "&H", "&O" or "&B" (the letter in either case) at the start of the text:
// base 16, 8 or 2 and the digits after the two bytes. Nothing for any other
// text.
std::optional<AmpersandNumber> LetteredAmpersandNumber(std::string_view text);

// The same, except that an ampersand followed by anything else starts octal
// digits right after it: "&17" is 15. Nothing for a text without the
// ampersand.
std::optional<AmpersandNumber> OctalDefaultAmpersandNumber(std::string_view text);

}  // namespace keplets
