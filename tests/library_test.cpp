// The include library (library/keplets.kasm) at work: every macro in a
// program that runs as the shell, and what it leaves in the tables is what
// the lines written out by hand would.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assembly/assembler.h"
#include "keplet/controls.h"
#include "keplet/keplets.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"
#include "script/interpreter.h"
#include "tests/support/shell_run.h"
#include "tests/support/shipped_sources.h"

namespace keplets {
namespace {

class Library : public ::testing::Test {
 protected:
  // Runs the body after the library's set-up in main, as the shell.
  void Start(const std::string& body) {
    kps::AssembleOptions options = testing::ShippedSourceOptions("app.kasm");
    options.warningsAreErrors = true;  // the library's macros give no warning
    const kps::Assembly assembly = kps::Assemble(
        ".include \"keplets.kasm\"\nmain:\n  PACE burst\n  kl_init\n" + body, options);
    std::string messages;
    for (const auto& diagnostic : assembly.diagnostics)
      messages += kps::FormatDiagnostic("app.kasm", diagnostic) + "\n";
    ASSERT_TRUE(assembly.Succeeded()) << messages;
    run.emplace(assembly.bytes);
  }
  void Passes(int n) { run->Passes(n); }
  std::string Variable(const std::string& name) { return run->Variable(name); }
  const Control& C(const std::string& name) {
    const std::uint32_t number = run->system.controls.FirstNamed(ControlMatchKey(1, name));
    EXPECT_NE(number, 0u) << name;
    return run->system.controls.Number(number);
  }

  std::optional<testing::ShellRun> run;
};

TEST_F(Library, NumbersBecomeFixedDigitsAndStopwatchTimes) {
  struct Case {
    int n;
    const char* zeros2;
    const char* zeros5;
    const char* mss;
  };
  const Case cases[] = {
      {0, "00", "00000", "0:00.0"},   {7, "07", "00007", "0:00.7"},
      {599, "99", "00599", "0:59.9"}, {600, "00", "00600", "1:00.0"},
      {754, "54", "00754", "1:15.4"}, {36000, "00", "36000", "60:00.0"},
  };
  std::string body = "  DIMINT n\n  DIMSTR a\n  DIMSTR b\n  DIMSTR c\n  DIMSTR d\n  DIMSTR e\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string k = std::to_string(i);
    body += "  DIMSTR two" + k + "\n  DIMSTR five" + k + "\n  DIMSTR mss" + k + "\n  LET n " +
            std::to_string(cases[i].n) + "\n  zeros2 two" + k + " n\n  zeros5 five" + k +
            " n\n  format_mss mss" + k + " n\n";
  }
  body += "  LET n 42\n  zeros3 c n\n  zeros4 d n\n  HOLD\n";
  Start(body);
  Passes(3);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].n);
    const std::string k = std::to_string(i);
    EXPECT_EQ(Variable("two" + k), cases[i].zeros2);
    EXPECT_EQ(Variable("five" + k), cases[i].zeros5);
    EXPECT_EQ(Variable("mss" + k), cases[i].mss);
  }
  EXPECT_EQ(Variable("c"), "042");
  EXPECT_EQ(Variable("d"), "0042");
}

TEST_F(Library, OpensAKepletWithEveryKindOfControl) {
  Start(
      "  keplet win Lib 100 50 200 120 \"A title\"\n"
      "  button Lib Go 5 6 50 18 \"Go on\"\n"
      "  button_off Lib Stop 60 6 50 18 Stop\n"
      "  checkbox Lib Box 5 30 80 12 \"Tick me\"\n"
      "  checkbox_off Lib BoxOff 90 30 80 12 Off\n"
      "  scrollbar Lib Bar 5 50 100 12\n"
      "  progress Lib Fill 5 70 100\n"
      "  HOLD\n"
      "Go_Click():\n  HOLD\nBox_Check():\n  HOLD\nBox_Uncheck():\n  HOLD\n");
  Passes(3);
  const Keplet& keplet = run->system.keplets.At(1);
  EXPECT_EQ(keplet.title, "A title");
  EXPECT_EQ(keplet.x1, 100);
  EXPECT_EQ(keplet.y2, 170);
  EXPECT_EQ(Variable("win"), std::to_string(run->system.programs.entries[0].number) + ".lib");
  struct Expected {
    const char* name;
    std::int32_t type, x, y, width, height, enabled;
    const char* text;
  };
  const Expected expected[] = {
      {"Go", 1, 5, 6, 50, 18, 1, "Go on"},     {"Stop", 1, 60, 6, 50, 18, 0, "Stop"},
      {"Box", 2, 5, 30, 80, 12, 1, "Tick me"}, {"BoxOff", 2, 90, 30, 80, 12, 0, "Off"},
      {"Bar", 5, 5, 50, 100, 12, 1, ""},       {"Fill", 9, 5, 70, 100, 0, 0, ""},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const Control& control = C(e.name);
    EXPECT_EQ(control.type, e.type);
    EXPECT_EQ(control.x, e.x);
    EXPECT_EQ(control.y, e.y);
    EXPECT_EQ(control.width, e.width);
    EXPECT_EQ(control.height, e.height);
    EXPECT_EQ(control.visible, 1);
    EXPECT_EQ(control.enabled, e.enabled);
    EXPECT_EQ(control.text.substr(0, std::size_t(control.textLength)), e.text);
  }
}

// choose starts the label its value names, in the next pass, and chosen
// stops the timer; every paces by clock time; label and show draw.
TEST_F(Library, ChoosesPacesAndDraws) {
  Start(
      "  DIMINT n\n  DIMINT ticks\n  DIMSTR picked\n  DIMSTR line\n"
      "  keplet win Lib 100 50 200 120 \"Lib\"\n"
      "  choice_timer Lib Pick\n"
      "  every Lib Beat 500 beat\n"
      "  theme Text\n"
      "  label win 2 2 \"Hello\"\n"
      "  LET n 2\n"
      "  choose Lib Pick way n\n"
      "way1:\n  chosen Lib Pick\n  LET picked one\n  HOLD\n"
      "way2:\n  chosen Lib Pick\n  LET picked two\n  LET line \"x\"\n  show win 2 20 50 line\n"
      "  HOLD\n"
      "beat:\n  ADD ticks ticks 1\n  HOLD\n");
  Passes(8);  // the choice fires in the second pass; way2 runs one instruction a pass
  EXPECT_EQ(Variable("picked"), "two");
  EXPECT_EQ(run->system.timers.entries.at(0).enabled, 0);
  Passes(95);  // past a second of the virtual clock
  EXPECT_EQ(Variable("ticks"), "2");
  // The texts stand in the image: "Hello" at (3, 15), "x" at (3, 33).
  const Image& image = *run->system.keplets.At(1).image;
  auto inked = [&](int left, int top) {
    int count = 0;
    for (int y = top; y < top + 8; ++y)
      for (int x = left; x < left + 8; ++x)
        count += image.GetPixel(x, y) == run->system.theme.kepletText ? 1 : 0;
    return count;
  };
  EXPECT_GT(inked(3, 15), 0);
  EXPECT_GT(inked(3, 33), 0);
}

}  // namespace
}  // namespace keplets
