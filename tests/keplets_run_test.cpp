// keplets-run as app authors and the tests drive it: a real process in a
// folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/json.h"
#include "keplets_run/run_options.h"
#include "keplets_run/state_dump.h"
#include "tests/support/run_process.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::Lines;
using testing::Outcome;
using testing::ReadFile;
using testing::RunKepletsRun;
using testing::ScratchFolder;
using testing::WriteFile;

// Drives the keplets-run executable through RunKepletsRun and checks its exit status, its printed
// text and the files it leaves behind, then calls the event script parser, the option parser and
// the state dump directly in the test's own process. The process tests make a ScratchFolder first,
// because they name their files by relative path. An event script must be written before the run
// that reads it, and dumps are read back after it.
TEST(KepletsRun, PassesThenDumpsAndExitsZero) {
  ScratchFolder folder;
  const Outcome outcome = RunKepletsRun(
      "--passes 250 --clock 10 --time 09:05:00 --dump-vars vars.tsv --dump-state state.json "
      "--screenshot shot.bmp");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto vars = Lines(ReadFile("vars.tsv"));
  ASSERT_EQ(vars.size(), 34u);
  EXPECT_EQ(vars[0], "0\tsystem.os.mouse.x\tinteger\t0");
  // 250 passes of 10 ms bring the clock to 2500 ms, which makes two whole ticks of uptime.
  EXPECT_EQ(vars[4], "4\tsystem.os.uptime\tinteger\t2");
  EXPECT_EQ(vars[16], "16\tsystem.os.security.user.name\tstring\tTest User");
  const std::string state = ReadFile("state.json");
  EXPECT_NE(state.find("\"zOrder\":[0]"), std::string::npos) << state;
  EXPECT_NE(state.find("\"redraw\":0"), std::string::npos);
  EXPECT_EQ(ReadFile("shot.bmp").size(), 54u + 800u * 600u * 4u);
}

TEST(KepletsRun, EscapeInAnEventScriptEndsThroughThePanic) {
  ScratchFolder folder;
  WriteFile("events.txt", "# Escape on the third pass\n\n3 key 27\n");
  // No --passes is given, so the Escape scripted for pass 3 is what ends this run.
  const Outcome outcome = RunKepletsRun("--events events.txt --clock 10");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.out.find("Kernel Panic!"), std::string::npos);
  EXPECT_EQ(outcome.out.find("\x1b["), std::string::npos);         // not a terminal: no colours
  EXPECT_NE(outcome.out.find("\xE2\x96\x88"), std::string::npos);  // full blocks as UTF-8
  EXPECT_EQ(Lines(ReadFile("debuglog.txt")).size(), 3u);
}

// A panic other than Escape is a failed run, which keplets-run's status tells.
TEST(KepletsRun, NoModePanicsWithCodeOneAndFails) {
  ScratchFolder folder;
  const Outcome outcome = RunKepletsRun("--modes none --passes 5");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("Kernel Panic!"), std::string::npos);
}

TEST(KepletsRun, MalformedEventLineStopsBeforeStartUp) {
  ScratchFolder folder;
  WriteFile("events.txt", "1 mouse 1 2 0\n2 jump 3\n");
  const Outcome outcome = RunKepletsRun("--events events.txt --passes 5");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("events.txt:2:"), std::string::npos) << outcome.err;
  // A panic would have left this log, so its absence shows that the run stopped without one.
  EXPECT_FALSE(std::filesystem::exists("debuglog.txt"));
}

TEST(EventScript, ParsesEveryKindOfLine) {
  std::vector<TimedEvent> events;
  const auto error =
      ParseEventScript("e", "1 mouse 10 -20 3\n2 key 255 59\r\n4 text a b\n", events);
  ASSERT_FALSE(error) << *error;
  // The mouse and key lines give one event each, the text line one per character with the space
  // included: 1 + 1 + 3 = 5.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].event.kind, ScriptedEvent::Kind::Mouse);
  EXPECT_EQ(events[0].event.y, -20);
  EXPECT_EQ(events[0].event.buttons, 3);
  EXPECT_EQ(events[1].event.key, "\xFF\x3B");
  EXPECT_EQ(events[2].event.key, "a");
  EXPECT_EQ(events[3].event.key, " ");
  EXPECT_EQ(events[4].pass, 4);
}

TEST(EventScript, RejectsMalformedLines) {
  for (const char* line : {"x key 1", "0 key 1", "1 key 256", "1 key 1 2 3", "1 mouse 1 2",
                           "1 mouse 1 2 x", "1 text", "1 wheel 3"}) {
    std::vector<TimedEvent> events;
    const auto error = ParseEventScript("f.txt", std::string("# ok\n") + line + "\n", events);
    ASSERT_TRUE(error) << line;
    EXPECT_EQ(error->rfind("f.txt:2: ", 0), 0u) << *error;
  }
}

TEST(RunOptions, RejectsUnknownAndMalformedOptions) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--bogus"},
           {"--passes"},
           {"--passes", "-1"},
           {"--time", "24:00:00"},
           {"--modes", "800x600"},
           {"--clock", "ten"},
           {"--record", "movie.png"},
           {"--record-every", "5"},
           {"--passes", "5", "--screenshot", "s.png", "--screenshot-at", "3,6"},
           {"--no-shortcut", "caches"},
           {"--no-shortcut", "composition,written-rows"}}) {
    RunOptions options;
    EXPECT_TRUE(ParseRunOptions(arguments, options)) << arguments[0];
  }
  RunOptions recording;
  EXPECT_FALSE(ParseRunOptions({"--passes", "5", "--record", "Movie.GIF", "--record-every", "2",
                                "--screenshot", "s.png", "--screenshot-at", "1,5"},
                               recording));
  RunOptions options;
  ASSERT_FALSE(
      ParseRunOptions({"--modes", "800x600x16,640x480x32", "--time", "23:59:58"}, options));
  ASSERT_EQ(options.modes->size(), 2u);
  EXPECT_EQ((*options.modes)[1], (ScreenMode{640, 480, 32}));
  EXPECT_EQ(options.startTime, 86398);
}

TEST(RunOptions, TurnOffTheShortcutsNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::uint32_t on;
  };
  const Case cases[] = {
      {{}, Shortcuts::kAll},
      {{"--whole-composition"}, Shortcuts::kAll & ~Shortcuts::kWholeComposition},
      {{"--no-shortcut", "control-pictures", "--no-shortcut", "decoded-operands"},
       Shortcuts::kAll & ~(Shortcuts::kControlPictures | Shortcuts::kDecodedOperands)},
      {{"--no-shortcut", "repeated-frames"}, Shortcuts::kAll & ~Shortcuts::kRepeatedFrames},
      {{"--no-shortcut", "keplet-names", "--no-shortcut", "unchanged-variables"},
       Shortcuts::kAll & ~(Shortcuts::kKepletNames | Shortcuts::kUnchangedVariables)},
      {{"--no-shortcut", "paint-once"}, Shortcuts::kAll & ~Shortcuts::kPaintOnce},
      {{"--no-shortcut", "written-rows"}, Shortcuts::kAll & ~Shortcuts::kWrittenRows},
      {{"--no-shortcut", "changed-keplets"}, Shortcuts::kAll & ~Shortcuts::kChangedKeplets},
      {{"--no-shortcut", "number-properties"}, Shortcuts::kAll & ~Shortcuts::kNumberProperties},
      {{"--no-shortcut", "all"}, 0},
  };
  for (const Case& c : cases) {
    RunOptions options;
    ASSERT_FALSE(ParseRunOptions(c.arguments, options));
    EXPECT_EQ(options.shortcuts.on, c.on) << c.arguments.size();
  }
  Shortcuts window;
  EXPECT_TRUE(TurnOffShortcuts(window, "composition, control-pictures straight-runs"));
  const std::uint32_t left = Shortcuts::kAll & ~Shortcuts::kComposeChanges &
                             ~Shortcuts::kControlPictures & ~Shortcuts::kStraightRuns;
  EXPECT_EQ(window.on, left);
  EXPECT_FALSE(TurnOffShortcuts(window, "written-rows,nothing"));
  EXPECT_EQ(window.on, left);
}

TEST(StateDump, VariableFieldsEscapeOnlyBackslashTabAndLineEnds) {
  using namespace std::string_literals;
  testing::TestSystem test;
  std::string type = "string";
  // The s suffix keeps the NUL inside the value; a plain literal would end there and the quote
  // after it would go untested.
  test.system.variables.DefineVariable("a\\b\tc", type, "x\r\ny\x80\0\""s);
  EXPECT_EQ(DumpVariables(test.system), "0\ta\\\\b\\tc\tstring\tx\\r\\ny\x80\0\"\n"s);
}

TEST(StateDump, JsonStringsKeepEveryByte) {
  EXPECT_EQ(JsonString(std::string("a\"\\\n\x7F\x80\xFF", 7)),
            "\"a\\\"\\\\\\u000a\\u007f\\u0080\\u00ff\"");
}

}  // namespace
}  // namespace keplets
