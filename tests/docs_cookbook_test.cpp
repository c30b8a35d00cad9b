// The guide's cookbook (docs/cookbook/*.kasm), as the build assembled it: each
// example runs as the shell of a fresh system and does what docs/kps.md says.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"
#include "platform/image.h"
#include "script/interpreter.h"
#include "tests/support/shell_run.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;

// An example of the cookbook as the shell.
class Cookbook : public testing::ShellRun {
 public:
  explicit Cookbook(const std::string& example, std::int64_t clockMs = 10)
      : ShellRun(
            ReadFile(std::filesystem::path(KEPLETS_BINARY_DIR) / "cookbook" / (example + ".kps")),
            clockMs) {}
};

TEST(Cookbook, ChooseByTimerRunsTheLabelNamedByTheValue) {
  Cookbook run("choose_by_timer");
  run.Passes(3);
  EXPECT_EQ(run.Variable("result"), "odd");
  EXPECT_EQ(run.system.timers.entries.at(0).enabled, 0);  // the callback stopped it
}

TEST(Cookbook, ChooseByArithmeticFillsByTenthsAndStaysFull) {
  Cookbook run("choose_by_arithmetic");
  run.Passes(2);
  // The button Add: Keplet at (100, 100), client origin (101, 112), at (10, 10).
  for (int click = 1; click <= 12; ++click) {
    run.Click(141, 131);
    EXPECT_EQ(run.Variable("fill"), std::to_string(std::min(click * 10, 100))) << click;
  }
}

// Mine lies at (100, 100) to (220, 220), Other at (160, 100) to (280, 220),
// opened beneath it.
TEST(Cookbook, MineCountsOnlyPressesThatBeganOnItsOwnKeplet) {
  Cookbook run("mine");
  run.Passes(2);
  auto counts = [&]() { return run.Variable("mine") + "/" + run.Variable("other"); };
  run.Click(130, 150);  // on Mine
  run.Passes(3);
  EXPECT_EQ(counts(), "1/");
  run.Click(250, 150);  // raises Other, which has no control there
  run.Click(190, 150);  // on Other, over Mine's area: the area takes it all the same
  run.Passes(3);
  EXPECT_EQ(counts(), "1/1");
  // Pressed on the desktop and slid onto Mine with the button held.
  run.platform.SetMouse(60, 150, 1);
  run.Passes(1);
  run.platform.SetMouse(130, 150, 1);
  run.Passes(1);
  run.platform.SetMouse(130, 150, 0);
  run.Passes(3);
  EXPECT_EQ(counts(), "1/2");
  run.Click(130, 150);
  run.Passes(3);
  EXPECT_EQ(counts(), "2/2");
  EXPECT_EQ(run.system.timers.entries.at(0).enabled, 0);
}

TEST(Cookbook, RandomSeedIsTheProgramNumberAndRollsStayOnTheDie) {
  Cookbook run("random");
  run.Passes(2);
  EXPECT_EQ(run.Variable("seed"), std::to_string(run.system.programs.entries[0].number));
  std::set<std::string> seen;
  for (int roll = 0; roll < 60; ++roll) {
    run.Click(150, 150);
    const std::string die = run.Variable("die");
    ASSERT_TRUE(die.size() == 1 && die[0] >= '1' && die[0] <= '6') << die;
    seen.insert(die);
  }
  EXPECT_GE(seen.size(), 5u);
}

TEST(Cookbook, FormatGivesFixedDigits) {
  Cookbook run("format");
  run.Passes(2);
  EXPECT_EQ(run.Variable("clock"), "01:07");
  EXPECT_EQ(run.Variable("money"), "3.05");
  EXPECT_EQ(run.Variable("watch"), "1:15.4");
}

TEST(Cookbook, KeysTakesWhatIsTypedIntoTheTopmostKeplet) {
  Cookbook run("keys");
  run.Passes(2);
  run.platform.AddEvent(3, ScriptedEvent{ScriptedEvent::Kind::Key, 0, 0, 0, "h"});
  run.platform.AddEvent(4, ScriptedEvent{ScriptedEvent::Kind::Key, 0, 0, 0, "i"});
  run.Passes(4);
  EXPECT_EQ(run.Variable("typed"), "hi");
  EXPECT_EQ(run.Variable("fresh"), "");
}

TEST(Cookbook, RedrawLeavesOnlyTheNewNumberInItsRegion) {
  Cookbook run("redraw");
  run.Passes(2 + 51 * 10);
  ASSERT_EQ(run.Variable("n"), "11");  // after 1, ..., 8, 9, 10 in the same place
  // The region (2, 2) to (60, 12) lies at (3, 15) to (61, 25) of the image:
  // it must hold the last text alone, as if drawn once on white.
  Image expected;
  ASSERT_TRUE(InitImage(expected, 120, 50, 4, 0xFFFFFFFF));
  DrawText(expected, 5, 17, "n = 11", 0xFF000000);
  const Image& image = *run.system.keplets.At(1).image;
  for (int y = 15; y <= 25; ++y)
    for (int x = 3; x <= 61; ++x)
      ASSERT_EQ(image.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
}

// The same passes at two clock speeds: the timer follows the clock, PAUSE
// follows the passes.
TEST(Cookbook, TimerPacesByClockAndPauseByPasses) {
  for (const std::int64_t clockMs : {10, 20}) {
    Cookbook timer("pace_timer", clockMs);
    Cookbook pause("pace_pause", clockMs);
    timer.Passes(1001);
    pause.Passes(1001);
    EXPECT_EQ(timer.Variable("seconds"), std::to_string(clockMs)) << clockMs;
    EXPECT_EQ(pause.Variable("rounds"), "20") << clockMs;  // at passes 3, 55, ..., 991
  }
}

}  // namespace
}  // namespace keplets
