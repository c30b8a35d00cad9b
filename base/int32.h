// 32-bit integer arithmetic as the system's registers do it. Sums,
// differences and products of program numbers, program counters and corners
// wrap modulo 2^32 (unsigned arithmetic gives exactly that, with no signed
// overflow); values worked out wider are clamped or cut back to 32 bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace keplets {

// The low 32 bits, as a signed number.
constexpr std::int32_t LowBits32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

constexpr std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrappingSubtract(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrappingMultiply(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// -2147483648 is its own negation.
constexpr std::int32_t WrappingNegate(std::int32_t a) {
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}

// The nearest 32-bit value: the ends of the range beyond it.
constexpr std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace keplets
