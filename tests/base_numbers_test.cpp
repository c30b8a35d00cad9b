#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "base/numbers.h"

namespace keplets {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

struct TextCase {
  const char* text;
  double number;
};

// Reading stops at the first character that no longer fits, and an exponent without digits is
// dropped, so "1e+" gives 1. D serves as an exponent letter like E. A bare & means octal: "&17" is
// 1*8 + 7 = 15. Blanks may precede &, but a tab may not: "  &H10" gives 16 and "\t&H10" gives 0,
// although "\t7" gives 7.
TEST(TextToNumber, ReadsTheLongestNumberAtTheStart) {
  const TextCase cases[] = {
      {"12abc", 12},    {"abc", 0},    {" -3.5", -3.5},
      {"1d3", 1000},    {"1D3", 1000}, {"1e3", 1000},
      {"2E-2", 0.02},   {"", 0},       {"   ", 0},
      {"-", 0},         {"+5", 5},     {"\t7", 7},
      {" \t-2x", -2},   {".5", 0.5},   {"5.", 5},
      {"1e", 1},        {"1e+", 1},    {"1d-", 1},
      {"3.25.7", 3.25}, {"- 5", 0},    {"0012", 12},
      {"1,5", 1},       {"inf", 0},    {"nan", 0},
      {"0x1A", 0},      {"&H1F", 31},  {"&hff", 255},
      {"  &H10", 16},   {"&O17", 15},  {"&o7", 7},
      {"&B101", 5},     {"&b102", 2},  {"&17", 15},
      {"&9", 0},        {"&", 0},      {"&H", 0},
      {"&HG", 0},       {"&H-1", 0},   {"&HFFFFFFFF", 4294967295.0},
      {"\t&H10", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(TextToNumber, HugeAndTinyExponentsGiveInfinityAndZero) {
  EXPECT_EQ(TextToNumber("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("-1d999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("1e-999"), 0.0);
}

TEST(RoundToInteger, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, std::int32_t> cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {-0.5, 0},
      {2.4999, 2},
      {2.5001, 3},
      {-0.0, 0},
      {2147483647.0, kMax},
      {2147483647.4, kMax},
      {-2147483648.0, kMin},
      {-2147483648.5, kMin},
      {2147483647.5, kMin},
      {2147483648.0, kMin},
      {-2147483649.0, kMin},
      {1e300, kMin},
      {4503599627370497.0, kMin},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(RoundToInteger(x), expected) << x;
}

// kMin is thus an ambiguous result: a caller cannot tell a real -2147483648 from a value that had
// no integer.
TEST(RoundToInteger, NotANumberAndInfinitiesGiveTheSmallestInteger) {
  EXPECT_EQ(RoundToInteger(std::nan("")), kMin);
  EXPECT_EQ(RoundToInteger(std::numeric_limits<double>::infinity()), kMin);
  EXPECT_EQ(RoundToInteger(-std::numeric_limits<double>::infinity()), kMin);
}

// The limits are not symmetric: -2^63 is a valid result, while 2^63 is one past the largest and
// gives nullopt.
TEST(RoundToInteger64, StaysInsideTheSixtyFourBitRange) {
  EXPECT_EQ(RoundToInteger64(4294967295.0), 4294967295);
  EXPECT_EQ(RoundToInteger64(-1.5), -2);
  EXPECT_EQ(RoundToInteger64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(RoundToInteger64(9223372036854775808.0), std::nullopt);
  EXPECT_EQ(RoundToInteger64(1e300), std::nullopt);
  EXPECT_EQ(RoundToInteger64(std::nan("")), std::nullopt);
}

TEST(IntegerToText, PlainDecimal) {
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(IntegerToText(-1), "-1");
  EXPECT_EQ(IntegerToText(kMin), "-2147483648");
  EXPECT_EQ(IntegerToText(kMax), "2147483647");
  // The old text is longer than the new one, so leftovers or appending would show.
  std::string reused = "a long text that is already there";
  AssignIntegerText(reused, 42);
  EXPECT_EQ(reused, "42");
}

TEST(NumberToText, SixteenSignificantDigits) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},
      {5, "5"},
      {-3, "-3"},
      {1e17, "1e+17"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {1e15, "1000000000000000"},
      {1e16, "1e+16"},
      {123456789012345.0, "123456789012345"},
      {0.1, "0.1"},
      {-0.0, "-0"},
      {1.0 / 3.0, "0.3333333333333333"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(NumberToText(x), text);
}

// The quick roads for whole numbers, both ways, must land where the C
// library does: near and at their edges, and at random.
TEST(NumberQuickRoads, AgreeWithTheLibrary) {
  const double numbers[] = {0.0,
                            -0.0,
                            1,
                            -1,
                            2147483647.0,
                            -2147483648.0,
                            2147483648.0,
                            -2147483649.0,
                            2147483647.5,
                            0.5,
                            -0.5,
                            1e15,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            4.9e-324};
  for (const double x : numbers) EXPECT_EQ(NumberToText(x), NumberToTextByLibrary(x)) << x;
  const char* texts[] = {"0",
                         "-0",
                         "000000000000000",
                         "999999999999999",
                         "-999999999999999",
                         "9999999999999999",
                         "1234567890123456789",
                         "0000000000000001",
                         "12.",
                         "12.5",
                         "1e5",
                         "7d2",
                         "+42",
                         " -8x"};
  for (const char* text : texts) {
    const std::string_view t = text;
    const std::size_t from = t.find_first_of("0123456789");
    const bool negative = t.find('-') != std::string_view::npos && t.find('-') < from;
    std::size_t to = from;
    while (to < t.size() &&
           std::string_view("0123456789.eEdD").find(t[to]) != std::string_view::npos)
      ++to;
    const double library = DecimalNumberByLibrary(t.substr(from, to - from), negative);
    EXPECT_EQ(std::signbit(TextToNumber(text)), std::signbit(library)) << text;
    EXPECT_EQ(TextToNumber(text), library) << text;
  }
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> digits(1, 17);
  for (int i = 0; i < 20000; ++i) {
    // A whole number of 1 to 17 digits, sometimes negative, and that number
    // scaled or offset so that some are not whole.
    std::string text(std::size_t(digits(random)), '0');
    for (char& c : text) c = char('0' + random() % 10);
    const bool negative = random() % 2 == 0;
    const double library = DecimalNumberByLibrary(text, negative);
    EXPECT_EQ(TextToNumber((negative ? "-" : "") + text), library) << text;
    for (const double x : {library, library / 8, library + 0.25, double(std::int32_t(random()))})
      EXPECT_EQ(NumberToText(x), NumberToTextByLibrary(x)) << x;
  }
}

// The quick road for plain integers must land where the long one does.
TEST(TextToRoundedInteger, AgreesWithTheTwoRules) {
  // These sit around the 32-bit limits and around what is not a plain integer: blanks, signs,
  // fractions, exponents and prefixes.
  const char* texts[] = {"",           "0",           "-0",          "7",           "-7",
                         "0007",       "2147483647",  "2147483648",  "-2147483648", "-2147483649",
                         "9999999999", "99999999999", "12345678901", "-",           "--1",
                         "1.5",        "2.5",         " 3",          "3 ",          "+3",
                         "&H10",       "1e3",         "abc",         "12abc",       "4294967295",
                         "12",         "-12",         " 1",          "1 ",          "+1"};
  for (const char* text : texts)
    EXPECT_EQ(TextToRoundedInteger(text), RoundToInteger(TextToNumber(text))) << '"' << text << '"';
  std::mt19937 random(7);
  // The span reaches past the 32-bit range on both sides, so values that fit and values that give
  // kMin both come up.
  std::uniform_int_distribution<std::int64_t> value(-5000000000LL, 5000000000LL);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = std::to_string(value(random));
    EXPECT_EQ(TextToRoundedInteger(text), RoundToInteger(TextToNumber(text))) << text;
  }
}

// The three readings share their digits but keep their own rules.
TEST(NumberReadings, DifferWhereTheirRulesDo) {
  struct Case {
    const char* text;
    double number;
    std::uint32_t address;
    std::int32_t control;
  };
  // Only TextToNumber skips the tab in "\t7" and takes the fraction or exponent. The address
  // reading accepts no sign and needs a letter after &, so "-5" and "&17" give 0. For 99999999999
  // both integer readings stop at 4294967295, which as a signed 32-bit control value is -1.
  for (const Case& c : {
           Case{"  &H1f", 31, 31, 31},
           Case{"&17", 15, 0, 15},
           Case{"&", 0, 0, 0},
           Case{"-5", -5, 0, -5},
           Case{"+5", 5, 0, 5},
           Case{"1.5", 1.5, 1, 1},
           Case{"1e3", 1000, 1, 1},
           Case{"\t7", 7, 0, 0},
           Case{"99999999999", 99999999999.0, 4294967295u, -1},
       }) {
    EXPECT_EQ(TextToNumber(c.text), c.number) << c.text;
    EXPECT_EQ(AddressTextToNumber(c.text), c.address) << c.text;
    EXPECT_EQ(ReadControlInteger(c.text), c.control) << c.text;
  }
}

// Too many digits stop at 4294967295 in any base instead of wrapping, so 4294967296 does not
// become 0.
TEST(AddressTextToNumber, UnsignedWithLetteredBasesSaturating) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"12", 12},
      {"  12", 12},
      {"&H10", 16},
      {"&hff", 255},
      {"&O17", 15},
      {"&b101", 5},
      {"4294967295", 4294967295u},
      {"4294967296", 4294967295u},
      {"99999999999999999999", 4294967295u},
      {"&HFFFFFFFFF", 4294967295u},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"&", 0},
      {"&X1", 0},
      {"-5", 0},
      {"+5", 0},
      {"1 2", 1},
      {"&H", 0},
      {"&o8", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(AddressTextToNumber(text), value) << text;
}

// Digits gather as an unsigned number capped at 4294967295, whose bits are then taken as signed:
// 2147483648 becomes kMin and 4294967296, capped, becomes -1. A sign goes only before decimal
// digits, so "-&H10" and "&-17" both give 0.
TEST(ControlIntegerReading, ThirtyTwoBitProperties) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  for (const Case& c : {
           Case{"", 0},
           Case{"abc", 0},
           Case{"true", 0},
           Case{"   42", 42},
           Case{"12abc", 12},
           Case{"1.9", 1},
           Case{"-7", -7},
           Case{"+7", 7},
           Case{"- 7", 0},
           Case{"\t7", 0},
           Case{"2147483647", kMax},
           Case{"2147483648", kMin},
           Case{"-2147483648", kMin},
           Case{"4294967295", -1},
           Case{"4294967296", -1},
           Case{"99999999999999999999999", -1},
           // The saturated digits are negated like any others.
           Case{"-4294967295", 1},
           Case{"-99999999999", 1},
           Case{"&HFF", 255},
           Case{"&hff", 255},
           Case{"  &H7fFfFfFf", kMax},
           Case{"&HFFFFFFFF", -1},
           Case{"&H123456789", -1},
           Case{"&HG", 0},
           Case{"&O17", 15},
           Case{"&o18", 1},
           Case{"&B101", 5},
           Case{"&b2", 0},
           Case{"&17", 15},
           Case{"&-17", 0},
           Case{"&", 0},
           Case{"-&H10", 0},
       }) {
    // The quotes make leading blanks and tabs visible in a failure message.
    EXPECT_EQ(ReadControlInteger(c.text), c.expected) << '"' << c.text << '"';
  }
}

// Here overflow stops at the signed limits instead of turning into -1, even for hexadecimal:
// eighteen F digits give kMax64. "&H100000005" shows that bits above the lower 32 are kept.
TEST(ControlIntegerReading, SixtyFourBitProperties) {
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  for (const Case& c : {
           Case{"4294967296", 4294967296},
           Case{"-1", -1},
           Case{"9223372036854775807", kMax64},
           Case{"9223372036854775808", kMax64},
           Case{"-9223372036854775808", kMin64},
           Case{"-99999999999999999999", kMin64},
           Case{"&HFFFFFFFFFFFFFFFFFF", kMax64},
           Case{"&H100000005", 0x100000005},
       }) {
    EXPECT_EQ(ReadControlInteger64(c.text), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace keplets
