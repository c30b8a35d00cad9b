#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "base/integer_text.h"

namespace keplets {
namespace {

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
  std::mt19937 random(3);
  for (int i = 0; i < 100000; ++i) {
    // Every magnitude alike: a random number of random digits.
    const auto value = static_cast<std::int32_t>(random() >> (random() % 32));
    ASSERT_EQ(Formatted(value), std::to_string(value));
    ASSERT_EQ(Formatted(-value), std::to_string(-value));
  }
}

TEST(IntegerText, SteppingInPlaceGivesTheTextOfTheNewNumber) {
  for (int value = 0; value <= 20000; ++value)
    for (int step = -9; step <= 9; ++step) {
      std::string text = std::to_string(value);
      const bool done = StepDecimalText(text, step);
      const int result = value + step;
      const bool fits =
          result >= 0 && std::to_string(result).size() == std::to_string(value).size();
      ASSERT_EQ(done, fits) << value << ' ' << step;
      if (done) {
        ASSERT_EQ(text, std::to_string(result)) << value << ' ' << step;
      }
    }
}

// Only the last digit moves, and the snapshot moves with the text.
TEST(IntegerText, SteppingTheLastDigitKeepsTheSnapshotTrue) {
  std::mt19937 random(9);
  for (int trial = 0; trial < 20000; ++trial) {
    const std::int64_t value = std::int64_t(random() >> (random() % 32));
    const int step = int(random() % 19) - 9;
    std::string text = std::to_string(value);
    ShortTextSnapshot snapshot = ShortTextSnapshot::Of(text.data(), text.size());
    const bool done = StepLastDigit(text, snapshot, step);
    const int lastDigit = int(value % 10);
    ASSERT_EQ(done, lastDigit + step >= 0 && lastDigit + step <= 9) << value << ' ' << step;
    if (!done) {
      ASSERT_EQ(text, std::to_string(value));
      continue;
    }
    ASSERT_EQ(text, std::to_string(value + step)) << value << ' ' << step;
    ASSERT_EQ(snapshot, ShortTextSnapshot::Of(text.data(), text.size())) << value << ' ' << step;
  }
}

TEST(IntegerText, SnapshotsAreEqualOnlyForEqualTexts) {
  std::mt19937 random(5);
  for (std::size_t size = 0; size <= 16; ++size)
    for (int trial = 0; trial < 50; ++trial) {
      std::string a(size, '0');
      for (char& c : a) c = static_cast<char>('0' + random() % 10);
      EXPECT_EQ(ShortTextSnapshot::Of(a.data(), a.size()),
                ShortTextSnapshot::Of(a.data(), a.size()));
      for (std::size_t at = 0; at < size; ++at) {
        std::string b = a;
        b[at] = static_cast<char>(b[at] ^ 1);
        EXPECT_NE(ShortTextSnapshot::Of(a.data(), a.size()),
                  ShortTextSnapshot::Of(b.data(), b.size()))
            << a << ' ' << b;
      }
      const std::string longer = a + "0";
      EXPECT_NE(ShortTextSnapshot::Of(a.data(), a.size()),
                ShortTextSnapshot::Of(longer.data(), longer.size()));
    }
  const std::string tooLong(17, '1');
  EXPECT_EQ(ShortTextSnapshot::Of(tooLong.data(), tooLong.size()).size, ShortTextSnapshot::kNoText);
}

}  // namespace
}  // namespace keplets
