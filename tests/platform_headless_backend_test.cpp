// The headless backend's virtual clock, scripted input and mode list, as
// keplets-run sets them up.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/headless_backend.h"

namespace keplets {
namespace {

TEST(VirtualClock, ReadsZeroBeforeTheFirstPassThenPassTimesStep) {
  HeadlessPlatform platform;
  // The step is in milliseconds, so four passes make one second.
  platform.UseVirtualClock(250);
  // One second before midnight, so the fourth pass crosses into the next day.
  platform.SetStartTime(23 * 3600 + 59 * 60 + 59);
  EXPECT_EQ(platform.ClockSeconds(), 0.0);
  EXPECT_EQ(platform.TimeOfDayText(), "23:59:59");
  // Whole seconds of the clock are added to the start time, past midnight too.
  const struct {
    int pass;
    double seconds;
    const char* timeOfDay;
  } cases[] = {{1, 0.25, "23:59:59"},
               {3, 0.75, "23:59:59"},
               {4, 1.0, "00:00:00"},
               {7, 1.75, "00:00:00"},
               {8, 2.0, "00:00:01"}};
  for (const auto& c : cases) {
    while (platform.PassNumber() < c.pass) platform.BeginPass();
    // Exact comparison works here because multiples of a quarter second have an exact binary form.
    EXPECT_EQ(platform.ClockSeconds(), c.seconds) << "pass " << c.pass;
    EXPECT_EQ(platform.ClockSeconds(), c.seconds) << "reads the same throughout the pass";
    EXPECT_EQ(platform.TimeOfDayText(), c.timeOfDay) << "pass " << c.pass;
  }
}

TEST(VirtualClock, HugeStepsKeepGrowingWithoutOverflow) {
  HeadlessPlatform platform;
  // Two steps of this size already exceed a 64-bit integer, so the expected time is worked out in
  // double.
  const std::int64_t step = std::numeric_limits<std::int64_t>::max();
  platform.UseVirtualClock(step);
  double previous = platform.ClockSeconds();
  for (int pass = 1; pass <= 3; ++pass) {
    platform.BeginPass();
    const double now = platform.ClockSeconds();
    EXPECT_DOUBLE_EQ(now, double(pass) * double(step) / 1000.0);
    EXPECT_GT(now, previous);
    previous = now;
    // Eight characters is the length of HH:MM:SS, which has to hold however large the clock gets.
    EXPECT_EQ(platform.TimeOfDayText().size(), 8u);
  }
}

TEST(ScriptedInput, EventsTakeEffectJustBeforeTheirPass) {
  HeadlessPlatform platform;
  // All three events belong to pass 2, so the first pass must still see a mouse at 0 and no key.
  platform.AddEvent(2, ScriptedEvent{ScriptedEvent::Kind::Mouse, 5, 6, 1, ""});
  platform.AddEvent(2, ScriptedEvent{ScriptedEvent::Kind::Key, 0, 0, 0, "a"});
  platform.AddEvent(2, ScriptedEvent{ScriptedEvent::Kind::Key, 0, 0, 0, "\xFF\x3B"});
  platform.BeginPass();
  EXPECT_EQ(platform.PollMouse().x, 0);
  EXPECT_EQ(platform.PollKey(), "");
  platform.BeginPass();
  platform.BeginPass();  // the mouse stays where the last line put it
  const MouseState mouse = platform.PollMouse();
  EXPECT_EQ(mouse.x, 5);
  EXPECT_EQ(mouse.y, 6);
  EXPECT_EQ(mouse.buttons, 1);
  // Keys queued for pass 2 are still there in pass 3 and come out one per poll, in the order
  // added. The two-byte code counts as one key.
  EXPECT_EQ(platform.PollKey(), "a");
  EXPECT_EQ(platform.PollKey(), "\xFF\x3B");
  EXPECT_EQ(platform.PollKey(), "");
}

TEST(ScriptedInput, WithoutAMouseEveryValueIsMinusOne) {
  HeadlessPlatform platform;
  platform.DisableMouse();
  // Setting a position must not bring the disabled mouse back.
  platform.SetMouse(3, 4, 0);
  const MouseState mouse = platform.PollMouse();
  EXPECT_FALSE(mouse.ok);
  EXPECT_EQ(mouse.x, -1);
  EXPECT_EQ(mouse.y, -1);
  EXPECT_EQ(mouse.wheel, -1);
  EXPECT_EQ(mouse.buttons, -1);
}

TEST(Modes, OnlyTheListedModesCanBeSet) {
  HeadlessPlatform platform;
  platform.RestrictModes({{640, 480, 32}});
  // A mode that is not listed leaves the platform without a screen buffer, and a listed one can
  // still be set afterwards.
  platform.SetScreenMode(800, 600, 32, 2, 1);
  EXPECT_EQ(platform.ScreenBuffer(), nullptr);
  platform.SetScreenMode(640, 480, 32, 2, 1);
  ASSERT_NE(platform.ScreenBuffer(), nullptr);
  EXPECT_EQ(platform.GetScreenInfo().width, 640);
  EXPECT_EQ(platform.GetScreenInfo().depth, 32);
}

}  // namespace
}  // namespace keplets
