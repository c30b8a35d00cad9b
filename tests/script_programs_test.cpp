#include <gtest/gtest.h>

#include <string>

#include "kernel/system.h"
#include "platform/headless_backend.h"
#include "script/interpreter.h"
#include "script/labels.h"
#include "script/programs.h"
#include "tests/support/kps_builder.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::KpsBuilder;

class LoaderTest : public ::testing::Test {
 protected:
  // The order of these members matters: the folder becomes the current directory before the system
  // is built and is removed after it is gone, and the reference needs test to exist.
  testing::ScratchFolder folder;
  testing::TestSystem test;
  System& system = test.system;

  std::uint32_t LoadBytes(const std::string& bytes, const std::string& path = "prog.kps") {
    testing::WriteFile(path, bytes);
    return LoadProgram(system, path);
  }
  const Program& Last() const { return system.programs.entries.back(); }
};

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// The length is given because the literal holds zero bytes; without it the string would end after
// the fifth byte.
const std::string kFixed = std::string("KPS1\x01\x00\x00\x00", 8);

TEST_F(LoaderTest, SmallestFileLoadsWithoutFault) {
  // Three empty header fields and a label count of 0 take four bytes, so 8 + 4 + 2 gives 14.
  const std::string file = kFixed + Bytes({0, 0, 0, 0}) + "ab";
  ASSERT_EQ(file.size(), 14u);
  const std::uint32_t number = LoadBytes(file);
  EXPECT_NE(number, 0u);
  ASSERT_EQ(system.programs.HighestIndex(), 0);
  EXPECT_EQ(Last().number, number);
  EXPECT_EQ(Last().code, "ab");
  EXPECT_EQ(Last().pc, 0);
  EXPECT_EQ(Last().wait, 0);
  EXPECT_EQ(Last().fileName, "prog.kps");
}

TEST_F(LoaderTest, MissingOrEmptyFileMakesNoEntry) {
  EXPECT_EQ(LoadProgram(system, "no-such-file.kps"), 0u);
  // An empty file counts as missing, before an entry is made; ParseProgram given empty contents
  // reports a fault instead, as the case "nothing" shows.
  EXPECT_EQ(LoadBytes(""), 0u);
  EXPECT_EQ(system.programs.HighestIndex(), -1);
  EXPECT_TRUE(system.labels.Entries().empty());
}

TEST_F(LoaderTest, NewEntryTakesTheThemeTextColourAndTheTrimmedPath) {
  system.theme.kepletText = 0xFF123456;
  AddProgram(system, "  ./apps/x.kps  ");
  EXPECT_EQ(Last().fileName, "./apps/x.kps");
  EXPECT_EQ(Last().colour, 0xFF123456u);
}

// What ParseProgram leaves behind for contents with faults.
struct ParseCase {
  const char* what;
  std::string contents;
  bool fault;
  std::string code;
  std::int32_t pc;
  std::vector<std::pair<std::string, std::uint32_t>> labels;  // qualified name, address
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.what; }

class ParseTest : public LoaderTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTest, LeavesWhatTheParseCouldRead) {
  const ParseCase& c = GetParam();
  AddProgram(system, "case.kps");
  EXPECT_EQ(ParseProgram(system, c.contents, 0), c.fault);
  EXPECT_EQ(Last().code, c.code);
  EXPECT_EQ(Last().pc, c.pc);
  std::vector<std::pair<std::string, std::uint32_t>> labels;
  for (const Label& label : system.labels.Entries())
    labels.emplace_back(label.qualifiedName, label.address);
  EXPECT_EQ(labels, c.labels);
}

// A label record is a name length, the name, an address length and the address as decimal text.
// Addresses count code bytes from 1, as a pc of 0 means idle.
const std::string kMainRecord = Bytes({4}) + "main" + Bytes({1}) + "1";

// After the eight fixed bytes come three length-prefixed fields, the label count, the records and
// the code. In "missing address length" the two bytes left are not taken for a length: the 4 of
// the name stays, four address bytes are not there either, and "5y" is all code with address 0.
// With a name length of 1 the same bytes give address 5 and code "y". Eleven nines are no fault
// but end at 4294967295, which is -1 as a signed pc.
INSTANTIATE_TEST_SUITE_P(
    Faults, ParseTest,
    ::testing::Values(
        ParseCase{"magic only", "KPS1", true, "", 0, {}}, ParseCase{"nothing", "", true, "", 0, {}},
        ParseCase{
            "version 2 still gets labels, code and start",
            std::string("KPS1\x02\x00\x00\x00", 8) + Bytes({0, 0, 0, 1}) + kMainRecord + "abxy",
            true,
            "abxy",
            1,
            {{"0_main", 1}}},
        ParseCase{"bad magic likewise",
                  std::string("KPX1\x01\x00\x00\x00", 8) + Bytes({0, 0, 0, 1}) + kMainRecord + "ab",
                  true,
                  "ab",
                  1,
                  {{"0_main", 1}}},
        ParseCase{
            "header fields are passed over",
            kFixed + Bytes({2}) + "hi" + Bytes({0, 3}) + "abc" + Bytes({1}) + kMainRecord + "ab",
            false,
            "ab",
            1,
            {{"0_main", 1}}},
        ParseCase{"address 12 and MAIN in capitals",
                  kFixed + Bytes({0, 0, 0, 1, 4}) + "MAIN" + Bytes({2}) + "12" + "0123456789abcdef",
                  false,
                  "0123456789abcdef",
                  12,
                  {{"0_MAIN", 12}}},
        ParseCase{"duplicate labels: the first counts",
                  kFixed + Bytes({0, 0, 0, 2, 4}) + "main" + Bytes({1}) + "3" + Bytes({4}) +
                      "Main" + Bytes({1}) + "5" + "abcdef",
                  false,
                  "abcdef",
                  3,
                  {{"0_main", 3}, {"0_Main", 5}}},
        ParseCase{"no main: idle",
                  kFixed + Bytes({0, 0, 0, 1, 1}) + "x" + Bytes({1}) + "2" + "ab",
                  false,
                  "ab",
                  0,
                  {{"0_x", 2}}},
        ParseCase{"label count without code is short",
                  kFixed + Bytes({0, 0, 0, 0}) + "a",
                  true,
                  "",
                  0,
                  {}},
        ParseCase{"missing address length: the name length stays in use",
                  kFixed + Bytes({0, 0, 0, 1, 4}) + "main" + "5y",
                  true,
                  "5y",
                  0,
                  {{"0_main", 0}}},
        ParseCase{"missing address length reuses a length of 1",
                  kFixed + Bytes({0, 0, 0, 1, 1}) + "a" + "5y",
                  true,
                  "y",
                  0,
                  {{"0_a", 5}}},
        ParseCase{"short name text keeps the name before",
                  kFixed + Bytes({0, 0, 0, 2}) + kMainRecord + Bytes({9, 1}) + "7ab",
                  true,
                  "ab",
                  1,
                  {{"0_main", 1}, {"0_main", 7}}},
        ParseCase{"first record missing everything: empty name, address 0",
                  kFixed + Bytes({0, 0, 0, 1}) + "ab",
                  true,
                  "ab",
                  0,
                  {{"0_", 0}}},
        ParseCase{"first record with a too short name",
                  kFixed + Bytes({0, 0, 0, 1, 5}) + "ab",
                  true,
                  "ab",
                  0,
                  {{"0_", 0}}},
        ParseCase{"address beyond 32 bits and past the code",
                  kFixed + Bytes({0, 0, 0, 1, 4}) + "main" + Bytes({11}) + "99999999999" + "ab",
                  false,
                  "ab",
                  -1,
                  {{"0_main", 4294967295u}}}),
    [](const ::testing::TestParamInfo<ParseCase>& param) {
      // Test names must be unique and may hold only letters, digits and underscores, which the
      // descriptions do not keep to.
      return "Case" + std::to_string(param.index);
    });

TEST_F(LoaderTest, EveryTruncationOfARealFileLoadsAndRuns) {
  KpsBuilder builder;
  builder.Label("main")
      .Op("ca", {"n"})
      .Op("db", {"n", "n", "1"})
      .Label("Loop")
      .Op("bh", {})
      .Raw("a");
  builder.Op("db", {"n", "n", "2"}).Op("aa", {"loop"}).Label("Other").Op("ab");
  const std::string file = builder.Bytes();
  const std::size_t codeOffset = builder.CodeOffset();
  // The bound includes the full size, so the last round loads the whole file. The rounds share one
  // system, which is why the index is compared with the one before.
  for (std::size_t length = 0; length <= file.size(); ++length) {
    SCOPED_TRACE(length);
    const std::int32_t before = system.programs.HighestIndex();
    const std::uint32_t number = LoadBytes(file.substr(0, length));
    if (length == 0) {
      EXPECT_EQ(system.programs.HighestIndex(), before);
      continue;
    }
    ASSERT_EQ(system.programs.HighestIndex(), before + 1);
    // With the labels present, the last address text needs one code byte after it.
    EXPECT_EQ(number != 0, length > codeOffset);
    if (length > codeOffset) {
      EXPECT_EQ(Last().code, file.substr(codeOffset, length - codeOffset));
    }
    // Entries whose load returned 0 are run as well; there is no result to compare, only that each
    // slice returns.
    for (int slice = 0; slice < 50; ++slice) RunTimeSlice(system, system.programs.HighestIndex());
  }
}

TEST_F(LoaderTest, LoadingTwiceGivesTwoProgramsWithTheirOwnLabels) {
  KpsBuilder builder;
  // Each op without operands takes two bytes, so main lands at address 3 and Go_Click() at 5.
  builder.Op("ab").Label("main").Op("ab").Label("Go_Click()").Op("ab");
  testing::WriteFile("twice.kps", builder.Bytes());
  const std::uint32_t first = LoadProgram(system, "twice.kps");
  const std::uint32_t second = LoadProgram(system, "twice.kps");
  ASSERT_EQ(system.programs.HighestIndex(), 1);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(system.programs.entries[0].pc, 3);
  EXPECT_EQ(system.programs.entries[1].pc, 3);
  EXPECT_EQ(system.labels.Entries().size(), 4u);
  // Both programs have this label; the index picks the one to start, and the case of the name does
  // not matter.
  StartHandler(system, 1, "go_click()", HandlerCause::Click);
  EXPECT_EQ(system.programs.entries[1].pc, 5);
  EXPECT_EQ(system.programs.entries[0].pc, 3);
}

TEST_F(LoaderTest, ProgramNumbersFollowTheRandomDraws) {
  // A twin platform with the same seed draws the same values.
  HeadlessPlatform twin;
  twin.FixSeed(99);
  twin.SeedRandom();
  test.platform.FixSeed(99);
  test.platform.SeedRandom();
  for (int i = 0; i < 50; ++i) {
    std::string digits;
    while (digits.size() < 9) {
      // The product can exceed 32 bits, so it goes through 64 bits and keeps the low 32:
      // 5000000000 becomes 705032704. Converting the double straight to 32 bits would be undefined
      // for such values.
      const double scaled = twin.RandomUniform() * 9999999999.0;
      digits += std::to_string(std::uint32_t(std::uint64_t(std::nearbyint(scaled))));
    }
    // The first nine digits count: draws of 123456 and 7890123 give 123456789.
    const std::uint32_t expected = std::uint32_t(std::stoul(digits.substr(0, 9)));
    const std::uint32_t number = NewProgramNumber(system);
    EXPECT_EQ(number, expected);
    EXPECT_LE(number, 999999999u);
  }
}

}  // namespace
}  // namespace keplets
