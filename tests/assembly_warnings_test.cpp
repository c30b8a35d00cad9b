// The assembler's warnings: each rule on a small source that shows it, what
// keeps it quiet, and the options that make warnings errors or silence one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assembly/assembler.h"
#include "assembly/warnings.h"
#include "tests/support/shipped_sources.h"

namespace keplets::kps {
namespace {

std::vector<std::string> Warnings(const std::string& source, const AssembleOptions& options = {}) {
  std::vector<std::string> lines;
  for (const auto& diagnostic : Assemble(source, options).diagnostics)
    lines.push_back(FormatDiagnostic("t.kasm", diagnostic));
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

struct RuleCase {
  const char* rule;
  const char* source;
  // Each warning the source gives, as FILE:LINE:COLUMN and the start of the
  // message; every one must carry the rule.
  std::vector<std::string> expected;
};

// Sources that assemble and load without fault, and fail silently when run.
const RuleCase kRuleCases[] = {
    {"undefined-variable",
     "main:\n  DIMINT count\n  ADD cuont count 1\n  ADD count count step\n  HOLD\n",
     {"t.kasm:3:7: warning: no DIMINT or DIMSTR of this program defines cuont; what is stored",
      "t.kasm:4:19: warning: no DIMINT or DIMSTR of this program defines step; it reads as empty"}},
    {"unknown-keplet",
     "main:\n  DIMSTR name\n  DIMINT at\n  LET name Main\n  KOPEN at at at at name name\n"
     "  CNEW Mian Go button\n  KSET main visible 1\n  HOLD\n",
     {"t.kasm:6:8: warning: no KOPEN of this program gives a Keplet named Mian (it opens Main)"}},
    {"orphan-handler",
     "main:\n  CNEW Win Go checkbox\n  HOLD\nStop_Click():\n  HOLD\nGo_Click():\n  HOLD\n",
     {"t.kasm:4:1: warning: no CNEW of this program makes a control named Stop, so nothing starts",
      "t.kasm:6:1: warning: Go is made as a check box, and only a button starts Go_Click()"}},
    {"unhandled-control",
     "main:\n  CNEW Win Go button\n  CSET Win Go enabled 1\n  CNEW Win Box checkbox\n"
     "  CSET Win Box enabled 01\n  HOLD\nBox_Check():\n  HOLD\n",
     {"t.kasm:3:12: warning: the button Go is enabled but the program has no label Go_Click()",
      "t.kasm:5:12: warning: the check box Box is enabled but the program has no label "
      "Box_Uncheck()"}},
    {"literal-as-variable",
     "main:\n  DIMSTR win\n  DIMINT x\n  TEXT 10 10 \"hi\" win\n  ADD x 05 x\n"
     "  CAT win 'a' 5\n  HOLD\n",
     {"t.kasm:4:8: warning: 10 is read as the name of a variable, not as a number",
      "t.kasm:4:11: warning: 10 is read as the name of a variable, not as a number",
      "t.kasm:4:14: warning: hi is read as the name of a variable, not as text",
      "t.kasm:5:9: warning: 05 is not written as the interpreter writes numbers (5)",
      "t.kasm:6:11: warning: 'a' is read as the name of a variable; literal text goes in double",
      "t.kasm:6:15: warning: 5 is read as the name of a variable; literal text goes in double"}},
    {"run-on",
     "main:\n  CNEW Win Go button\n  CNEW Win T timer\n  CSET Win T callback tick\n  HOLD\n"
     "Go_Click():\n  PACE burst\nTick:\n  PAUSE\nidle:\n  HOLD\n",
     {"t.kasm:7:3: warning: the handler Go_Click() runs on into Tick; end it with JUMP or HOLD",
      "t.kasm:9:3: warning: the handler Tick runs on into idle; end it with JUMP or HOLD"}},
    {"unknown-callback",
     "main:\n  DIMSTR next\n  CNEW Win T timer\n  CSET Win T callback Tock\n  LET next Tack\n"
     "  LET next tick\n  CSETV Win T callback next\n  HOLD\ntick:\n  HOLD\n",
     {"t.kasm:4:23: warning: the callback Tock names no label of this program",
      "t.kasm:7:24: warning: the callback Tack names no label of this program"}},
    {"keplet-size",
     "main:\n  DIMINT at\n  DIMINT w\n  DIMINT h\n  DIMSTR n\n  LET w -5\n  LET n Main\n"
     "  KOPEN at at w h n n\n  LET w 100\n  LET h 0.4\n  LET n Other\n  KOPEN at at w h n n\n"
     "  DIMINT z\n  KOPEN at at z w n n\n  HOLD\n",
     {"t.kasm:8:15: warning: the width w holds \"-5\" here",
      "t.kasm:12:17: warning: the height h holds \"0.4\" here",
      "t.kasm:14:15: warning: the width z holds nothing (0) here"}},
    {"reopened-name",
     "main:\n  DIMINT at\n  DIMSTR n\n  LET at 50\n  LET n Main\n  KOPEN at at at at n n\n"
     "  KOPEN at at at at n n\n  LET n Other\n  KOPEN at at at at n n\n  HOLD\n",
     {"t.kasm:7:23: warning: n holds the full name an earlier KOPEN stored into it"}},
    {"let-variable",
     "main:\n  DIMSTR a\n  DIMSTR b\n  LET b \"x\"\n  LET a b\n  LET a \"b\"\n  LET b B\n  HOLD\n",
     {"t.kasm:5:9: warning: LET stores the text \"b\", not the value of the variable b; to copy a "
      "variable write CAT a b \"\""}},
    {"unknown-property",
     "main:\n  CNEW W Go button\n  CSET W Go caption Hi\n  CNEW W T timer\n"
     "  CSET W T interval 5\n  CSET W T text x\n  CSET W Go Text Hi\n  HOLD\n",
     {"t.kasm:3:13: warning: a control has no property caption, so CSET changes nothing",
      "t.kasm:6:12: warning: a timer has no property text, so CSET changes nothing; the "
      "properties are enabled interval callback"}},
    {"timer-before-interval",
     "main:\n  CNEW W T timer\n  CSET W T callback tick\n  CSET W T enabled 1\n"
     "  CSET W T interval 100\n  CNEW W U timer\n  CSET W U interval 0\n  CSET W U enabled true\n"
     "  HOLD\ntick:\n  HOLD\n",
     {"t.kasm:4:10: warning: the timer T is enabled before its interval is set"}},
    {"invisible-control",
     "main:\n  CNEW W Go button\n  CSET W Go enabled 1\n  CNEW W Hid button\n"
     "  CSET W Hid visible 0\n  CSET W Hid enabled 1\n  HOLD\n",
     {"t.kasm:3:10: warning: the button Go is enabled but its visible is never set"}},
    {"control-outside",
     "main:\n  DIMINT at\n  DIMINT w\n  DIMINT h\n  DIMSTR n\n  LET at 10\n  LET w 100\n"
     "  LET h 50\n  LET n W\n  KOPEN at at w h n n\n  CNEW W Go button\n  CSET W Go x 10\n"
     "  CSET W Go y 10\n  CSET W Go width 95\n  CSET W Go height 20\n  CNEW W Ok button\n"
     "  CSET W Ok x 10\n  CSET W Ok y 10\n  CSET W Ok width 80\n  CSET W Ok height 20\n  HOLD\n",
     {"t.kasm:15:20: warning: the control Go reaches from (11, 22) to (106, 42) of its Keplet's "
      "image, which is 100 x 50 pixels"}},
    {"macro-escape",
     ".macro say n text\n  LET t \"\\n\\text\"\n.endm\nmain:\n  DIMSTR t\n  say 1 2\n  HOLD\n",
     // A longer name that begins with an escape's letter is plainly the parameter.
     {"t.kasm:2:10: warning: \\n in quoted text is the parameter n of the macro say, not the "
      "escape \\n"}},
};

// The slips a beginner makes most, each told in the terms of the fix.
const RuleCase kHintCases[] = {
    {"unhandled-control",
     "main:\n  CNEW W Go button\n  CSET W Go enabled 1\n  HOLD\nGo_Click:\n  HOLD\n",
     {"t.kasm:3:10: warning: the button Go is enabled but the program has no label Go_Click(); "
      "that click will leave the program idle (the label Go_Click lacks the parentheses)"}},
    {"undefined-variable",
     "main:\n  DIMSTR win\n  DIMINT x\n  LET win Main\n  KOPEN x x x x win win\n"
     "  TEXT x x win Main\n  HOLD\n",
     {"t.kasm:6:16: warning: no DIMINT or DIMSTR of this program defines Main; it reads as empty "
      "(Main is a Keplet's short name; TEXT takes a variable holding its full name, as win does "
      "after KOPEN)"}},
    {"unknown-keplet",
     "main:\n  DIMSTR win\n  DIMINT x\n  LET win Main\n  KOPEN x x x x win win\n"
     "  KSET win visible 0\n  HOLD\n",
     {"t.kasm:6:8: warning: no KOPEN of this program gives a Keplet named win (it opens Main); "
      "KSET reaches the Desktop instead; KSET takes the short name itself, not the variable "
      "KOPEN read it from"}},
    {"literal-as-variable",
     "main:\n  DIMSTR s\n  CAT s 'Time: ' s\n  HOLD\n",
     {"t.kasm:3:9: warning: 'Time: ' is read as the name of a variable; literal text goes in "
      "double quotes"}},
};

TEST(KpsWarnings, EachRuleShowsOnItsSourceAtTheOperand) {
  std::vector<RuleCase> cases(std::begin(kRuleCases), std::end(kRuleCases));
  cases.insert(cases.end(), std::begin(kHintCases), std::end(kHintCases));
  for (const auto& example : cases) {
    SCOPED_TRACE(example.rule);
    // The other rules are silenced, so that each source shows its own.
    AssembleOptions options;
    for (const auto& rule : kWarningRules)
      if (rule.name != example.rule) options.silencedRules.emplace(rule.name);
    const Assembly assembly = Assemble(example.source, options);
    EXPECT_TRUE(assembly.Succeeded());
    EXPECT_FALSE(assembly.bytes.empty()) << "a warning never stops the output";
    const auto lines = Warnings(example.source, options);
    ASSERT_EQ(lines.size(), example.expected.size()) << Joined(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, example.expected[i].size()), example.expected[i]);
      const std::string first = lines[i].substr(0, lines[i].find('\n'));  // before the notes
      EXPECT_TRUE(first.ends_with(" [-W" + std::string(example.rule) + "]")) << lines[i];
    }
  }
}

// What the rules must not take for a mistake.
TEST(KpsWarnings, CorrectProgramsStayQuiet) {
  const char* const quiet[] = {
      // A variable defined after its first use in the source, in any case;
      // literals where literals are read; a system variable in LET.
      "main:\n  DIMINT N\n  ADD n n -3\n  ADD n n 1.5\n  CAT n \"x\" n\n"
      "  LET n System.OS.Mouse.X\n  HOLD\n",
      // The Keplet name in any case and with trailing blanks; a name only
      // known at run time turns the Keplet rule off.
      "main:\n  DIMSTR a\n  DIMSTR b\n  DIMINT at\n  LET at 40\n  LET a Main\n"
      "  KOPEN at at at at a a\n  CNEW MAIN Go button\n  CSET 'main ' Go visible 1\n"
      "  CSET 'main ' Go enabled 1\n  HOLD\nGO_CLICK():\n  JUMP main\n",
      "main:\n  DIMSTR a\n  DIMINT at\n  LET at 40\n  LET a System.OS.User\n"
      "  KOPEN at at at at a a\n  CNEW Anything T timer\n  HOLD\n",
      // A check box with both labels; a disabled button needs none.
      "main:\n  CNEW W Box checkbox\n  CSET W Box visible 1\n  CSET W Box enabled 1\n"
      "  CNEW W Off button\n"
      "  CSET W Off enabled 0\n  HOLD\nBox_Check():\n  HOLD\nBox_Uncheck():\n  HOLD\n",
      // Run-ons that are meant, a second name for one place, the end of the code.
      "main:\n  CNEW W Go button\n  HOLD\nGo_Click():\n  PACE burst  ; runs on into draw\n"
      "draw:\nalso:\n  JUMP main\nOther_Click():\n  PACE burst\n",
      // A callback computed at run time is not judged.
      "main:\n  DIMSTR next\n  CNEW W T timer\n  CAT next \"ti\" \"ck\"\n"
      "  CSETV W T callback next\n  HOLD\n",
  };
  for (const char* source : quiet) {
    SCOPED_TRACE(source);
    // The Keplet rule is not what these are about, unless the source opens one.
    AssembleOptions options;
    if (std::string(source).find("KOPEN") == std::string::npos)
      options.silencedRules.emplace("unknown-keplet");
    options.silencedRules.emplace("orphan-handler");
    EXPECT_EQ(Joined(Warnings(source, options)), "");
  }
}

TEST(KpsWarnings, WarningsCanBeErrorsOrSilenced) {
  const char* source = "main:\n  ADD x x 1\n  HOLD\n";
  AssembleOptions strict;
  strict.warningsAreErrors = true;
  const Assembly failed = Assemble(source, strict);
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_TRUE(failed.bytes.empty());
  ASSERT_EQ(failed.diagnostics.size(), 1u);  // once a name
  EXPECT_EQ(FormatDiagnostic("t.kasm", failed.diagnostics[0]).substr(0, 20),
            "t.kasm:2:7: error: n");

  strict.silencedRules.emplace("undefined-variable");
  const Assembly silenced = Assemble(source, strict);
  EXPECT_TRUE(silenced.Succeeded()) << Joined(Warnings(source, strict));
  EXPECT_TRUE(silenced.diagnostics.empty());

  EXPECT_TRUE(IsWarningRule("run-on"));
  EXPECT_FALSE(IsWarningRule("run_on"));
}

// The shipped apps mark their deliberate cases; the build assembles them
// with warnings as errors, and this says which app and where.
TEST(KpsWarnings, NoneFiresOnTheShippedApps) {
  for (const auto& entry : std::filesystem::directory_iterator(KEPLETS_SOURCE_DIR "/apps")) {
    if (entry.path().extension() != ".kasm") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(Joined(Warnings(source, testing::ShippedSourceOptions(entry.path()))), "")
        << entry.path().filename();
  }
}

}  // namespace
}  // namespace keplets::kps
