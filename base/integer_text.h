// The number rules' quick road for the texts the interpreter writes on every
// arithmetic instruction: plain decimal integers, written and stepped in place,
// with the same results as IntegerToText.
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

// A few bytes copied with two overlapping fixed-size moves instead of a call.
inline void CopyShortText(char* target, const char* source, std::size_t length) {
  if (length >= 8) {
    std::memcpy(target, source, 8);
    std::memcpy(target + length - 8, source + length - 8, 8);
  } else if (length >= 4) {
    std::memcpy(target, source, 4);
    std::memcpy(target + length - 4, source + length - 4, 4);
  } else {
    for (std::size_t i = 0; i < length; ++i) target[i] = source[i];
  }
}

// Moves the decimal text of a number of 0 or more by a step of -9 to 9 in
// place, when the result (also 0 or more) has as many digits; false (with
// the text in any state) when it has not.
inline bool StepDecimalText(std::string& text, int step) {
  char* digits = text.data();
  std::size_t i = text.size();
  if (step >= 0) {
    int carry = step;
    while (i > 0 && carry != 0) {
      --i;
      const int digit = digits[i] - '0' + carry;
      carry = digit > 9 ? 1 : 0;
      digits[i] = static_cast<char>('0' + digit - 10 * carry);
    }
    return carry == 0;
  }
  int borrow = -step;
  while (i > 0 && borrow != 0) {
    --i;
    const int digit = digits[i] - '0' - borrow;
    borrow = digit < 0 ? 1 : 0;
    digits[i] = static_cast<char>('0' + digit + 10 * borrow);
  }
  // A leading zero left behind means one digit fewer.
  return borrow == 0 && (text.size() == 1 || digits[0] != '0');
}

// The exact bytes of a text of up to 16 bytes, held in two words (the two
// halves overlap for shorter texts); longer texts have no snapshot.
struct ShortTextSnapshot {
  static constexpr std::size_t kNoText = ~std::size_t{0};
  std::size_t size = kNoText;
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  static ShortTextSnapshot Of(const char* text, std::size_t size) {
    ShortTextSnapshot snapshot;
    if (size > 16) return snapshot;
    snapshot.size = size;
    if (size >= 8) {
      std::memcpy(&snapshot.low, text, 8);
      std::memcpy(&snapshot.high, text + size - 8, 8);
    } else if (size >= 4) {
      std::uint32_t low = 0, high = 0;
      std::memcpy(&low, text, 4);
      std::memcpy(&high, text + size - 4, 4);
      snapshot.low = low;
      snapshot.high = high;
    } else {
      for (std::size_t i = 0; i < size; ++i)
        snapshot.low |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    return snapshot;
  }
  bool operator==(const ShortTextSnapshot&) const = default;
};

// Adds a step to the last digit of a decimal text when that digit stays a
// digit, in the text and in its snapshot alike, word by word: no other byte
// changes, and the next reading of the text finds whole words to compare.
// False, with nothing changed, when the digit would leave 0 to 9.
inline bool StepLastDigit(std::string& text, ShortTextSnapshot& snapshot, int step) {
  const std::size_t size = text.size();
  if (size == 0 || size > 16) return false;
  char* bytes = text.data();
  const int digit = bytes[size - 1] - '0' + step;
  if (digit < 0 || digit > 9) return false;
  const std::uint64_t change = static_cast<std::uint64_t>(static_cast<std::int64_t>(step));
  if (size >= 8) {
    snapshot.high += change << 56;
    if (size == 8) snapshot.low = snapshot.high;
    std::memcpy(bytes + size - 8, &snapshot.high, 8);
  } else if (size >= 4) {
    const auto high = static_cast<std::uint32_t>(snapshot.high + (change << 24));
    snapshot.high = high;
    if (size == 4) snapshot.low = high;
    std::memcpy(bytes + size - 4, &high, 4);
  } else {
    snapshot.low += change << (8 * (size - 1));
    bytes[size - 1] = static_cast<char>('0' + digit);
  }
  return true;
}

}  // namespace keplets
