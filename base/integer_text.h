// The number rules' quick road for the texts of integers, which the variable
// store makes whenever a number stored by arithmetic is read as text: the
// same results as IntegerToText, without a call to the C library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace keplets {

// The eight decimal digits of n < 10^8 as byte values 0 to 9, the most
// significant in the lowest byte: each step splits every lane of the word
// into two narrower lanes at once (n into 4 + 4 digits, those into 2 + 2,
// those into 1 + 1), dividing by multiplying with a reciprocal.
inline std::uint64_t EightDigits(std::uint32_t n) {
  const std::uint64_t fours = std::uint64_t(n / 10000) | (std::uint64_t(n % 10000) << 32);
  const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t twos = hundreds | ((fours - hundreds * 100) << 16);
  const std::uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | ((twos - tens * 10) << 8);
}

// IntegerToText(value) into the buffer, which must hold 24 bytes (the text
// takes at most 11, but the digits are written eight at a time); returns the
// length.
inline std::size_t FormatInteger(std::int32_t value, char* buffer) {
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
  char* end = buffer;
  if (value < 0) *end++ = '-';
  const std::uint32_t magnitude = value < 0 ? 0u - std::uint32_t(value) : std::uint32_t(value);
  if (magnitude < 100000000) {
    const std::uint64_t digits = EightDigits(magnitude);
    // Leading zeros are the low zero bytes; zero itself keeps its last digit.
    const int leading = digits == 0 ? 7 : __builtin_ctzll(digits) / 8;
    const std::uint64_t text = (digits + kZeros) >> (8 * leading);
    std::memcpy(end, &text, 8);
    end += 8 - leading;
  } else {
    const std::uint32_t high = magnitude / 100000000;
    if (high >= 10) *end++ = static_cast<char>('0' + high / 10);
    *end++ = static_cast<char>('0' + high % 10);
    const std::uint64_t text = EightDigits(magnitude % 100000000) + kZeros;
    std::memcpy(end, &text, 8);
    end += 8;
  }
  return std::size_t(end - buffer);
}

}  // namespace keplets
