#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "script/labels.h"
#include "tests/support/kps_builder.h"

namespace keplets {
namespace {

class LabelTest : public ::testing::Test {
 protected:
  testing::TestSystem test;
  System& system = test.system;

  void SetUp() override {
    // Indexes run from 0 to 12, so the tests have both a one-digit and a two-digit index beginning
    // with 1.
    for (int i = 0; i < 13; ++i) AddProgram(system, "p.kps");
  }
};

TEST_F(LabelTest, QualifiedNamesKeepTheFileCase) {
  RegisterLabel(system, 3, "OkButton_Click()", 17);
  ASSERT_EQ(system.labels.Entries().size(), 1u);
  EXPECT_EQ(system.labels.Entries()[0].qualifiedName, "3_OkButton_Click()");
  EXPECT_EQ(FindLabel(system, 3, "okbutton_click()"), 17u);
  EXPECT_EQ(FindLabel(system, 3, "OKBUTTON_CLICK()"), 17u);
  EXPECT_EQ(FindLabel(system, 4, "OkButton_Click()"), 0u);
}

TEST_F(LabelTest, FirstRegisteredOfEqualNamesWins) {
  RegisterLabel(system, 0, "Start", 5);
  RegisterLabel(system, 0, "start", 9);
  EXPECT_EQ(FindLabel(system, 0, "START"), 5u);
  // Entries added after a lookup are seen by the next one.
  RegisterLabel(system, 0, "later", 11);
  EXPECT_EQ(FindLabel(system, 0, "Later"), 11u);
  // The name is already known from the lookup above, and a late duplicate must not displace it.
  RegisterLabel(system, 0, "LATER", 12);
  EXPECT_EQ(FindLabel(system, 0, "later"), 11u);
}

// The stored names are "1_2_x" and "12__x". Without the underscore after the index, both would be
// "12_x".
TEST_F(LabelTest, ProgramIndexesNeverMixUp) {
  RegisterLabel(system, 1, "2_x", 21);
  RegisterLabel(system, 12, "_x", 22);
  EXPECT_EQ(FindLabel(system, 1, "2_x"), 21u);
  EXPECT_EQ(FindLabel(system, 12, "_x"), 22u);
  EXPECT_EQ(FindLabel(system, 12, "2_x"), 0u);
  EXPECT_EQ(FindLabel(system, 1, "_x"), 0u);
  EXPECT_EQ(FindLabel(system, 1, "2__x"), 0u);
}

// The bytes C4 and E4 are a capital and a small letter in Latin-1, yet they stay different.
// Trailing blanks count as part of the name.
TEST_F(LabelTest, OnlyAToZChangeCase) {
  RegisterLabel(system, 0, "\xC4x", 3);
  RegisterLabel(system, 0, "end ", 4);
  EXPECT_EQ(FindLabel(system, 0, "\xC4X"), 3u);
  EXPECT_EQ(FindLabel(system, 0, "\xE4x"), 0u);
  EXPECT_EQ(FindLabel(system, 0, "end"), 0u);
  EXPECT_EQ(FindLabel(system, 0, "END "), 4u);
}

TEST_F(LabelTest, StartHandlerOverwritesTheCounterAndLeavesTheWait) {
  RegisterLabel(system, 2, "Tick", 40);
  Program& program = system.programs.entries[2];
  program.pc = 7;
  program.wait = 30;
  StartHandler(system, 2, "tick", HandlerCause::Timer);
  EXPECT_EQ(program.pc, 40);
  EXPECT_EQ(program.wait, 30);
  // A missing label does not leave the counter alone: the 0 from the lookup overwrites 40.
  StartHandler(system, 2, "missing", HandlerCause::Timer);
  EXPECT_EQ(program.pc, 0);
}

TEST_F(LabelTest, AddressesBeyondTheSignedRangeBecomeNegativeCounters) {
  RegisterLabel(system, 0, "far", 4294967295u);
  StartHandler(system, 0, "far", HandlerCause::Timer);
  // 4294967295 is 2^32 - 1, whose bits read as -1 in a signed 32-bit counter.
  EXPECT_EQ(system.programs.entries[0].pc, -1);
}

// The index must give what a walk from the first entry gives, also with many
// programs' labels mixed.
TEST_F(LabelTest, LookupsMatchAWalkOverTheTable) {
  const char* names[] = {"main", "Main", "loop", "LOOP", "a_b", "x", "X"};
  for (int round = 0; round < 40; ++round)
    for (std::int32_t program = 0; program < 13; ++program)
      for (const char* name : names) {
        RegisterLabel(system, program, name, std::uint32_t(round * 1000 + program * 10));
        // Lookups in between make the index take in new entries at several stages, not just once
        // at the end.
        if (round % 7 == 0) FindLabel(system, program, "main");
      }
  for (std::int32_t program = 0; program < 13; ++program)
    for (const char* name : names) {
      const std::string key = LabelKey(program, name);
      std::uint32_t walked = 0;
      // Stops at the first match, which comes from round 0; program 12 therefore expects 120, not
      // the 39120 of the last round.
      for (const Label& label : system.labels.Entries())
        if (LowerCase(label.qualifiedName) == key) {
          walked = label.address;
          break;
        }
      EXPECT_EQ(FindLabel(system, program, name), walked) << key;
    }
}

}  // namespace
}  // namespace keplets
