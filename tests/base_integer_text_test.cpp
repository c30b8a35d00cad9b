/*
 * Checks FormatInteger against std::to_string, first on chosen edge values, then on 100000 random
 * ones, each also negated.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "base/integer_text.h"

namespace keplets {
namespace {

// The longest 32-bit value, -2147483648, takes 11 characters, so 24 leave room; FormatInteger's
// result bounds the string, so no terminator is needed.
std::string Formatted(std::int32_t value) {
  char buffer[24];
  return std::string(buffer, FormatInteger(value, buffer));
}

TEST(IntegerText, FormattingMatchesPlainDecimal) {
  const std::int32_t edges[] = {
      0,         1,          9,          10,          99,
      100,       9999999,    10000000,   99999999,    100000000,
      999999999, 1000000000, 2147483647, -1,          -9,
      -10,       -99999999,  -100000000, -2147483647, std::numeric_limits<std::int32_t>::min()};
  for (const std::int32_t value : edges) EXPECT_EQ(Formatted(value), std::to_string(value));
  // The fixed seed brings a failing value up again on the next run.
  std::mt19937 random(3);
  for (int i = 0; i < 100000; ++i) {
    // Every magnitude alike: a random number of random digits.
    const auto value = static_cast<std::int32_t>(random() >> (random() % 32));
    ASSERT_EQ(Formatted(value), std::to_string(value));
    ASSERT_EQ(Formatted(-value), std::to_string(-value));
  }
}

}  // namespace
}  // namespace keplets
