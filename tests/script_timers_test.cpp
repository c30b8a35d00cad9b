// Timers: creation, the three properties and firing on the virtual clock of
// the headless platform (10 ms a pass unless a test says otherwise).
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kernel/system.h"
#include "script/labels.h"
#include "script/timers.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

// Unequal and not 0, so that the pc tells which label was started and whether one was started at
// all.
constexpr std::uint32_t kTickAddress = 42;
constexpr std::uint32_t kTockAddress = 77;

class TimersTest : public ::testing::Test {
 protected:
  TimersTest() {
    system.programs.entries.resize(2);
    // Room for every timer a test makes, so that the references it holds stay
    // valid.
    system.timers.entries.reserve(8);
    RegisterLabel(system, 0, "Tick", kTickAddress);
    RegisterLabel(system, 0, "tock", kTockAddress);
  }

  Timer& Make(std::string_view name, std::int32_t program = 0) {
    CreateTimer(system, program, name);
    return system.timers.entries.back();
  }
  void Set(std::string_view name, std::string_view property, std::string_view value,
           std::int32_t program = 0) {
    SetTimerProperty(system, program, name, property, value);
  }
  std::int32_t& Pc(std::int32_t program = 0) {
    return system.programs.entries[std::size_t(program)].pc;
  }
  // The clock moves on at the start of a pass; the timer step follows the
  // mouse handling.
  void Pass() {
    test.platform.BeginPass();
    FireTimers(system);
  }
  double Now() { return system.platform.ClockSeconds(); }

  testing::TestSystem test;
  System& system = test.system;
};

TEST_F(TimersTest, NewTimerIsDisabledWithItsTrimmedName) {
  const Timer& timer = Make("  Blink Timer ", 1);
  EXPECT_EQ(timer.name, "Blink Timer");
  EXPECT_EQ(timer.program, 1);
  EXPECT_EQ(timer.enabled, 0);
  EXPECT_EQ(timer.interval, 0);
  EXPECT_EQ(timer.due, 0.0);
  EXPECT_EQ(timer.callback, "");
  Make("blink timer", 1);  // the same name again is a timer of its own
  EXPECT_EQ(system.timers.entries.size(), 2u);
}

TEST_F(TimersTest, PropertiesReachTheFirstTimerOfTheProgramAndName) {
  Timer& otherProgram = Make("clock", 1);
  Timer& first = Make("Clock");
  Timer& second = Make("clock");
  // Slot 0 has the name but belongs to program 1, so it is passed over; slot 1 takes the value and
  // the search ends there, leaving slot 2 at 0.
  Set("CLOCK", "INTERVAL", "250");
  EXPECT_EQ(first.interval, 250);
  EXPECT_EQ(second.interval, 0);
  EXPECT_EQ(otherProgram.interval, 0);
  Set(" clock", "interval", "5");  // the name is not trimmed
  Set("clock", "intervals", "5");
  Set("clock", "interval", "5", 7);
  EXPECT_EQ(first.interval, 250);
}

TEST_F(TimersTest, EnabledOnlyByOneOrTrue) {
  Timer& timer = Make("t");
  Set("t", "interval", "500");
  struct Case {
    const char* value;
    std::uint8_t enabled;
  };
  // The values alternate so that each refusal meets a timer enabled just before. The text is
  // compared after trimming, not read as a number: "  1 " counts, "01" does not.
  for (const Case& c :
       {Case{"1", 1}, Case{"yes", 0}, Case{"TRUE", 1}, Case{"on", 0}, Case{"True", 1},
        Case{"01", 0}, Case{"  1 ", 1}, Case{"", 0}, Case{" true", 1}, Case{"2", 0}}) {
    SCOPED_TRACE(c.value);
    // Moves the clock without firing, so that a restarted wait gives a due time different from the
    // one before.
    test.platform.BeginPass();
    const double dueBefore = timer.due;
    Set("t", "Enabled", c.value);
    EXPECT_EQ(timer.enabled, c.enabled);
    // Enabling restarts the wait; disabling keeps the due time.
    EXPECT_EQ(timer.due, c.enabled ? Now() + 0.5 : dueBefore);
  }
}

TEST_F(TimersTest, IntervalIsReadAsANumberAndRoundedHalfToEven) {
  Timer& timer = Make("t");
  struct Case {
    const char* value;
    std::int32_t interval;
  };
  // 1000.5 and 1001.5 are ties and go to the even neighbour. Text after a leading number is
  // ignored, text without one gives 0, and 1e20, too large for 32 bits, gives the smallest value.
  for (const Case& c : {Case{"1000.5", 1000}, Case{"1001.5", 1002}, Case{" 250 ", 250},
                        Case{"2.5e2", 250}, Case{"12abc", 12}, Case{"-20", -20}, Case{"abc", 0},
                        Case{"", 0}, Case{"1e20", std::numeric_limits<std::int32_t>::min()}}) {
    Set("t", "interval", c.value);
    EXPECT_EQ(timer.interval, c.interval) << '"' << c.value << '"';
  }
}

TEST_F(TimersTest, IntervalChangeLeavesTheDueTimeAlone) {
  Timer& timer = Make("t");
  Set("t", "interval", "100");
  Set("t", "enabled", "1");
  const double due = timer.due;
  // The due time was worked out from 100 ms when the timer was enabled; the new interval first
  // counts at the next firing.
  Set("t", "interval", "5000");
  EXPECT_EQ(timer.due, due);
}

TEST_F(TimersTest, CallbackIsKeptTrimmedInLowerCase) {
  Timer& timer = Make("t");
  Set("t", "CallBack", "  On Tick ");
  EXPECT_EQ(timer.callback, "on tick");
}

TEST_F(TimersTest, EnabledBeforeTheIntervalFiresInTheNextPass) {
  Timer& timer = Make("t");
  Set("t", "callback", "TICK");
  // The interval is still 0 here, so the due time is the present moment, and setting 500
  // afterwards does not move it.
  Set("t", "enabled", "true");
  Set("t", "interval", "500");
  Pass();
  EXPECT_EQ(Pc(), std::int32_t(kTickAddress));
  EXPECT_EQ(timer.due, Now() + 0.5);
  EXPECT_EQ(timer.enabled, 1);

  // Then every half second: 50 passes of 10 ms.
  int firings = 0;
  // 100 passes are one second, so the firings fall on passes 50 and 100. Clearing the pc before
  // each pass keeps one firing from being counted again.
  for (int i = 0; i < 100; ++i) {
    Pc() = 0;
    Pass();
    if (Pc() != 0) ++firings;
  }
  EXPECT_EQ(firings, 2);
}

TEST_F(TimersTest, OnlyEnabledTimersThatAreDueFire) {
  Timer& timer = Make("t");
  Set("t", "callback", "tick");
  Set("t", "interval", "30");
  Pass();
  EXPECT_EQ(Pc(), 0);  // never enabled
  Set("t", "enabled", "1");
  Pass();
  Pass();
  EXPECT_EQ(Pc(), 0);  // 20 of 30 ms gone
  Pass();
  EXPECT_EQ(Pc(), std::int32_t(kTickAddress));  // now equal to the due time
  Pc() = 0;
  Set("t", "enabled", "0");
  for (int i = 0; i < 10; ++i) Pass();
  EXPECT_EQ(Pc(), 0);
  EXPECT_EQ(timer.enabled, 0);
}

TEST_F(TimersTest, TimerWithoutIntervalFiresEveryPass) {
  Make("t");
  Set("t", "callback", "tick");
  Set("t", "enabled", "1");
  // Each firing sets the due time to now plus 0, and a due time the clock has reached fires, so
  // the next pass finds the timer due again.
  for (int i = 0; i < 5; ++i) {
    Pc() = 0;
    Pass();
    EXPECT_EQ(Pc(), std::int32_t(kTickAddress));
  }
}

TEST_F(TimersTest, TwoTimersDueInOnePassFireInSlotOrder) {
  Timer& first = Make("a");
  Timer& second = Make("b");
  Set("a", "callback", "tick");
  Set("b", "callback", "tock");
  Set("a", "enabled", "1");
  Set("b", "enabled", "1");
  Pass();
  // Both callbacks write the pc of program 0: 42 first, then 77 over it. The due times below show
  // that the first timer fired too.
  EXPECT_EQ(Pc(), std::int32_t(kTockAddress));  // the later start wins
  EXPECT_EQ(first.due, Now());
  EXPECT_EQ(second.due, Now());
}

TEST_F(TimersTest, MissingCallbackLeavesTheProgramIdle) {
  Make("t");
  Set("t", "callback", "nowhere");
  Set("t", "enabled", "1");
  // Puts the program in the middle of its code: a callback without a label sets the pc to 0 rather
  // than leaving it at 9.
  Pc() = 9;
  Pass();
  EXPECT_EQ(Pc(), 0);
}

TEST_F(TimersTest, TimersOfOtherProgramsStartThosePrograms) {
  // Program 0 has a label of this name too, at 42; the timer's program decides which is started.
  RegisterLabel(system, 1, "tick", 5);
  Make("t", 1);
  Set("t", "callback", "tick", 1);
  Set("t", "enabled", "1", 1);
  Pass();
  EXPECT_EQ(Pc(1), 5);
  EXPECT_EQ(Pc(0), 0);
}

class SlowPassTimersTest : public TimersTest {
 protected:
  // Runs after the base constructor, so it replaces the 10 ms set by TestSystem before the first
  // pass.
  SlowPassTimersTest() { test.platform.UseVirtualClock(30); }
};

TEST_F(SlowPassTimersTest, PassOfThreeIntervalsFiresOnce) {
  Timer& timer = Make("t");
  Set("t", "callback", "tick");
  Set("t", "interval", "10");
  Set("t", "enabled", "1");
  // Counted from the enabling, the timer is due at 10 ms, fires at 30 and is due next at 40, not
  // 20; the pass at 60 fires it once more.
  Pass();
  EXPECT_EQ(Pc(), std::int32_t(kTickAddress));
  // From the firing, not from the missed due times.
  EXPECT_EQ(timer.due, Now() + 0.01);
  Pc() = 0;
  Pass();
  EXPECT_EQ(Pc(), std::int32_t(kTickAddress));
  EXPECT_EQ(timer.due, Now() + 0.01);
}

}  // namespace
}  // namespace keplets
