// KSET, KOPEN, TEXT, SHAPE, RGB, CNEW, CSET, INK, CSETV, KEYS.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "keplet/controls.h"
#include "keplet/keplets.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/image.h"
#include "script/interpreter.h"
#include "script/labels.h"
#include "script/timers.h"
#include "tests/support/kps_builder.h"

namespace keplets {
namespace {

using testing::KpsBuilder;

// A started system (so that the Desktop is entry 0) and one program of ours.
class KepletInstructionTest : public ::testing::Test, protected testing::ScriptHarness {
 protected:
  testing::ScratchFolder folder;

  void SetUp() override { StartUp(system); }

  std::int32_t Run(const KpsBuilder& builder, int slices = 1) {
    const std::int32_t p = Load(builder);
    for (const auto& [name, value] : variables) Define(p, name, value);
    Slices(p, slices);
    return p;
  }
  std::string Prefix(std::int32_t p) { return std::to_string(At(p).number) + "."; }
  Keplet& KepletNamed(const std::string& name) {
    std::string wanted = name;
    return system.keplets.Edit(FindKeplet(system, wanted));
  }

  // Name and text pairs for Run to define in the program it loads; fill this in before calling
  // Run.
  std::vector<std::pair<std::string, std::string>> variables;
};

// The operands are names of variables, not values, so the test must supply them, normally through
// kMainWindow. More instructions can be chained on; they run from the second slice onwards.
KpsBuilder OpenMain() {
  return KpsBuilder().Label("main").Op("ba", {"x", "y", "w", "h", "title", "name"});
}

// The name has a capital letter so that tests can see KOPEN lower it.
const std::vector<std::pair<std::string, std::string>> kMainWindow = {
    {"x", "100"}, {"y", "50"}, {"w", "200"}, {"h", "120"}, {"title", "Notes"}, {"name", "Main"}};

TEST_F(KepletInstructionTest, KopenMakesTheKepletAndLeavesItsFullName) {
  variables = kMainWindow;
  const std::int32_t p = Run(OpenMain());
  const std::string full = Prefix(p) + "main";
  EXPECT_EQ(Get(p, "name"), full);
  ASSERT_EQ(system.keplets.HighestIndex(), 1);
  const Keplet& keplet = system.keplets.At(1);
  EXPECT_EQ(keplet.name, full);
  EXPECT_EQ(keplet.x1, 100);
  EXPECT_EQ(keplet.y1, 50);
  // The second corner is position plus size: 100 + 200 = 300 across and 50 + 120 = 170 down.
  EXPECT_EQ(keplet.x2, 300);
  EXPECT_EQ(keplet.y2, 170);
  ASSERT_NE(keplet.image, nullptr);
  EXPECT_EQ(keplet.image->width, 200);
  EXPECT_EQ(keplet.image->height, 120);
  EXPECT_EQ(keplet.title, "Notes");
  EXPECT_EQ(keplet.hasCaption, 1);
}

// The first KOPEN writes the full name back into the variable, and the second takes that as a
// short name and puts the prefix before it again. The two names differ, so there are two Keplets,
// at entries 1 and 2 after the Desktop.
TEST_F(KepletInstructionTest, ASecondKopenWithTheSameVariableDoublesThePrefix) {
  variables = kMainWindow;
  const std::int32_t p = Run(OpenMain().Op("ba", {"x", "y", "w", "h", "title", "name"}), 2);
  EXPECT_EQ(Get(p, "name"), Prefix(p) + Prefix(p) + "main");
  EXPECT_EQ(system.keplets.HighestIndex(), 2);
}

TEST_F(KepletInstructionTest, KopenWithoutASizeStopsTheSystem) {
  variables = {{"name", "Main"}};
  // Swallows what the console prints while the system stops. The stream has to stay open until Run
  // has thrown.
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  test.platform.TextConsole().SetOutput(nowhere);
  EXPECT_THROW(Run(OpenMain()), ProcessExit);
  std::fclose(nowhere);
}

TEST_F(KepletInstructionTest, KsetShowsAndHides) {
  variables = kMainWindow;
  // KSET takes its operands as literal texts. "false" and "0" hide, but "no" does not count as
  // false and shows the Keplet again. The third KSET shows that the case of the Keplet and
  // property names does not matter.
  const std::int32_t p = Run(OpenMain()
                                 .Op("b1", {"Main", "visible", "false"})
                                 .Op("b1", {"Main", "visible", "no"})
                                 .Op("b1", {"MAIN", "Visible", "0"})
                                 .Op("b1", {"Other", "visible", "0"}));
  Keplet& keplet = KepletNamed(Prefix(p) + "main");
  ASSERT_EQ(keplet.visible, 1);
  // Cleared after KOPEN has run, so that the 1 found below must come from KSET.
  system.kernel.redraw = 0;
  RunTimeSlice(system, p);
  EXPECT_EQ(keplet.visible, 0);
  EXPECT_EQ(system.kernel.redraw, 1);
  RunTimeSlice(system, p);
  EXPECT_EQ(keplet.visible, 1);
  RunTimeSlice(system, p);
  EXPECT_EQ(keplet.visible, 0);
  // A short name the program never opened reaches the Desktop.
  RunTimeSlice(system, p);
  EXPECT_EQ(system.keplets.At(0).visible, 0);
}

// What the instructions draw must be exactly what the facility draws at the
// drawing origin (1, 13) in the program's colour.
TEST_F(KepletInstructionTest, TextAndShapesAreDrawnFromTheDrawingOrigin) {
  // The code holds the raw bytes of one instruction. The expected function makes the same drawing
  // directly on a copy of the image; its lambdas capture nothing, so they fit a plain function
  // pointer.
  struct DrawCase {
    const char* what;
    std::string code;
    void (*expected)(Image&, Colour);
  };
  // The mode is a single bare byte after the opcode, without a length prefix, and the operands
  // follow it. Corners (0, 0) and (9, 4) become (1, 13) and (10, 17) once the origin is added.
  const auto shape = [](char mode) {
    return "be" + std::string(1, mode) + testing::Operand("name") + testing::Operand("zero") +
           testing::Operand("zero") + testing::Operand("nine") + testing::Operand("four");
  };
  const DrawCase cases[] = {
      {"text", testing::Instruction("bc", {"zero", "zero", "hi", "name"}),
       [](Image& i, Colour c) { DrawText(i, 1, 13, "Hi!", c); }},
      {"filled box", shape('a'),
       [](Image& i, Colour c) { DrawLine(i, 1, 13, 10, 17, c, Shape::FilledBox); }},
      {"box", shape('B'), [](Image& i, Colour c) { DrawLine(i, 1, 13, 10, 17, c, Shape::Box); }},
      {"line", shape('x'), [](Image& i, Colour c) { DrawLine(i, 1, 13, 10, 17, c, Shape::Line); }},
      {"line for a missing mode", "be",
       [](Image&, Colour) {}},  // every name empty: drawn on the screen, not here
  };
  // Every turn loads another program into the same system and opens a Keplet for it, so no case
  // draws on an image used by an earlier one.
  for (const DrawCase& c : cases) {
    variables = kMainWindow;
    variables.insert(variables.end(), {{"zero", "0"}, {"nine", "9"}, {"four", "4"}, {"hi", "Hi!"}});
    const std::int32_t p = Run(OpenMain().Op("bg", {"r", "g", "b"}).Raw(c.code), 1);
    // RGB runs in the second slice, so defining g after Run is early enough. r and b stay
    // undefined and count as 0, which gives opaque green.
    Define(p, "g", "255");
    RunTimeSlice(system, p);
    ASSERT_EQ(At(p).colour, 0xFF00FF00u);
    Image& image = *KepletNamed(Prefix(p) + "main").image;
    // Copied before the instruction runs, so both images start from the same pixels and differ
    // only if the drawing does.
    Image expected = image;
    c.expected(expected, 0xFF00FF00);
    RunTimeSlice(system, p);
    EXPECT_EQ(image.pixels, expected.pixels) << c.what;
  }
}

TEST_F(KepletInstructionTest, DrawingOnTheDesktopAndOnTheScreen) {
  // The blanks and capitals in " DeskTop " do not stop it from finding the Desktop, while a name
  // that matches no image sends the drawing to the screen.
  variables = {{"zero", "0"}, {"t", "X"}, {"desk", " DeskTop "}, {"nothing", "no such image"}};
  const KpsBuilder builder = KpsBuilder()
                                 .Label("main")
                                 .Op("bc", {"zero", "zero", "t", "desk"})
                                 .Op("bc", {"zero", "zero", "t", "nothing"});
  std::string desktopName = "desktop";
  Image& desktop = *FindImageDC(system, desktopName);
  // Both expected images must be copied before Run, since Run already carries out the first TEXT.
  // The program sets no colour, so it draws in opaque black. The screen check also shows that
  // drawing on the Desktop left the screen alone.
  Image expectedDesktop = desktop;
  DrawText(expectedDesktop, 1, 13, "X", 0xFF000000);
  Image expectedScreen = *test.platform.Screen();
  DrawText(expectedScreen, 1, 13, "X", 0xFF000000);
  const std::int32_t p = Run(builder);
  EXPECT_EQ(desktop.pixels, expectedDesktop.pixels);
  RunTimeSlice(system, p);
  EXPECT_EQ(test.platform.Screen()->pixels, expectedScreen.pixels);
}

TEST_F(KepletInstructionTest, RgbSetsAnOpaqueColourFromComponents) {
  variables = {{"r", "255"},   {"g", "0"},    {"b", "0"},
               {"big", "256"}, {"low", "-1"}, {"half", "127.5"}};
  const std::int32_t p = Run(KpsBuilder()
                                 .Label("main")
                                 .Op("bg", {"r", "g", "b"})
                                 .Op("bg", {"big", "g", "b"})
                                 .Op("bg", {"g", "low", "b"})
                                 .Op("bg", {"undefined", "r", "half"}));
  EXPECT_EQ(At(p).colour, 0xFFFF0000u);
  // 256 and -1 lie outside 0 to 255, and one such component makes RGB keep the whole old colour.
  Slices(p, 2);
  EXPECT_EQ(At(p).colour, 0xFFFF0000u);
  RunTimeSlice(system, p);
  // The undefined component counts as 0 and 127.5 rounds to 128, or 0x80.
  EXPECT_EQ(At(p).colour, 0xFF00FF80u);
}

TEST_F(KepletInstructionTest, InkTakesTheLow32BitsOfTheRoundedNumber) {
  // Unlike RGB, INK does not force the top byte, so 16711680 gives 0x00FF0000. Halves round to the
  // even neighbour: 2.5 to 2, 3.5 to 4. Numbers outside the signed 64-bit range, such as 9.3e18,
  // give 0. The largest 64-bit integer also gives 0, not 0xFFFFFFFF, because as a floating-point
  // number it becomes 2^63.
  const std::pair<const char*, Colour> cases[] = {
      {"4294967295", 0xFFFFFFFF},
      {"-1", 0xFFFFFFFF},
      {"16711680", 0x00FF0000},
      {"abc", 0},
      {"", 0},
      {"1e30", 0},
      {"-1e30", 0},
      {"9.3e18", 0},
      {"1e18", 0xA7640000},
      {"2.5", 2},
      {"3.5", 4},
      {"&HFF00FF00", 0xFF00FF00},
      {"4294967296", 0},
      {"-9223372036854775808", 0},
      {"9223372036854775807", 0},
  };
  for (const auto& [text, colour] : cases) {
    variables = {{"c", text}};
    const std::int32_t p = Run(KpsBuilder().Label("main").Op("bk", {"c"}));
    EXPECT_EQ(At(p).colour, colour) << text;
  }
}

TEST_F(KepletInstructionTest, ControlsAndTimers) {
  variables = kMainWindow;
  variables.push_back({"interval", "500"});
  // CNEW is followed by a bare kind byte. The zero byte needs a sized string, since a "\0" literal
  // would be taken as empty text and add nothing. CSET's last operand is the value itself; CSETV's
  // names a variable. Six slices end with the timer being enabled, leaving three instructions for
  // the checks below.
  const std::int32_t p = Run(OpenMain()
                                 .Op("bi", {"Main", "OK"})
                                 .Raw("\x01")
                                 .Op("bi", {"Main", "Tick"})
                                 .Raw(std::string(1, '\0'))
                                 .Op("bj", {"Main", "Tick", "callback", "OnTick"})
                                 .Op("bl", {"Main", "Tick", "interval", "interval"})
                                 .Op("bj", {"main", "Tick", "enabled", "1"})
                                 .Op("bj", {"Main", "OK", "text", "Fine"})
                                 .Op("bl", {"Main", "OK", "text", "undefined"})
                                 .Op("bi", {"Elsewhere", "Lost"})
                                 .Raw("\x02"),
                             6);
  std::string fullName = Prefix(p) + "main";
  const std::int32_t keplet = FindKeplet(system, fullName);
  ASSERT_EQ(system.controls.Count(), 2u);
  const Control& ok = system.controls.Number(1);
  EXPECT_EQ(ok.keplet, keplet);
  EXPECT_EQ(ok.program, p);
  EXPECT_EQ(ok.name, "OK");
  EXPECT_EQ(ok.type, 1);
  EXPECT_EQ(system.controls.Number(2).type, 0);
  // A control of kind 0 also gets a timer entry, and the callback, interval and enabled settings
  // land there.
  ASSERT_EQ(system.timers.entries.size(), 1u);
  const Timer& timer = system.timers.entries[0];
  EXPECT_EQ(timer.name, "Tick");
  EXPECT_EQ(timer.program, p);
  EXPECT_EQ(timer.callback, "ontick");
  EXPECT_EQ(timer.interval, 500);
  EXPECT_EQ(timer.enabled, 1);
  RunTimeSlice(system, p);
  EXPECT_EQ(system.controls.Number(1).text, "Fine");
  RunTimeSlice(system, p);
  // An undefined variable reads as empty text, so CSETV clears the "Fine" set just before.
  EXPECT_EQ(system.controls.Number(1).text, "");
  RunTimeSlice(system, p);
  // An unknown Keplet name attaches the new control to the Desktop, entry 0.
  EXPECT_EQ(system.controls.Number(3).keplet, 0);
  EXPECT_EQ(system.controls.Number(3).type, 2);
}

TEST_F(KepletInstructionTest, AKindByteCutOffByTheEndOfTheCodeIsATimer) {
  variables = kMainWindow;
  // The code ends right after CNEW's operands. The absent kind byte reads as 0, so a control and
  // its timer are still made.
  Run(OpenMain().Op("bi", {"Main", "Last"}), 2);
  ASSERT_EQ(system.controls.Count(), 1u);
  EXPECT_EQ(system.controls.Number(1).type, 0);
  EXPECT_EQ(system.timers.entries.size(), 1u);
}

TEST_F(KepletInstructionTest, KeysAppendTheBufferAndEmptyIt) {
  variables = kMainWindow;
  variables.insert(variables.end(), {{"typed", "ab"}, {"desk", "desktop"}});
  const std::int32_t p = Run(OpenMain()
                                 .Op("dg", {"name", "typed"})
                                 .Op("dg", {"name", "typed"})
                                 .Op("dg", {"name", "undefined"})
                                 .Op("dg", {"desk", "typed"})
                                 .Op("dg", {"nobody", "typed"}));
  Keplet& keplet = KepletNamed(Prefix(p) + "main");
  keplet.keyBuffer = "cd";
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "typed"), "abcd");
  EXPECT_EQ(keplet.keyBuffer, "");
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "typed"), "abcd");
  keplet.keyBuffer = "lost";
  RunTimeSlice(system, p);
  EXPECT_EQ(keplet.keyBuffer, "");
  system.keplets.KeyBuffer(0) = "D";
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "typed"), "abcdD");
  system.keplets.KeyBuffer(0) = "E";
  RunTimeSlice(system, p);  // an unknown Keplet name means the Desktop
  EXPECT_EQ(Get(p, "typed"), "abcdDE");
  EXPECT_EQ(system.keplets.At(0).keyBuffer, "");
}

// Arithmetic keeps its results as numbers and makes their texts only when
// they are read as text: by KOPEN, CSETV, CAT and KEYS alike.
TEST_F(KepletInstructionTest, NumbersWorkedOutReadAsTheirTexts) {
  variables = {{"x", "100"},  {"y", "50"},      {"w", "200"}, {"h", "120"},
               {"title", ""}, {"name", "Main"}, {"n", "7"},   {"t", ""}};
  // n + 5 makes title 12, which KOPEN must read as "12". Combining that with -1 turns n into -12,
  // read as text first by CSETV and then by CAT. KEYS is left for the seventh slice, once the
  // buffer has been filled.
  const std::int32_t p = Run(KpsBuilder()
                                 .Label("main")
                                 .Op("db", {"title", "n", "5"})
                                 .Op("ba", {"x", "y", "w", "h", "title", "name"})
                                 .Op("bi", {"Main", "OK"})
                                 .Raw("\x01")
                                 .Op("dd", {"n", "title", "-1"})
                                 .Op("bl", {"Main", "OK", "text", "n"})
                                 .Op("df", {"t", "n", "\"!\""})
                                 .Op("dg", {"name", "n"}),
                             6);
  Keplet& keplet = KepletNamed(Prefix(p) + "main");
  EXPECT_EQ(keplet.title, "12");
  EXPECT_EQ(system.controls.Number(1).text, "-12");
  EXPECT_EQ(Get(p, "t"), "-12!");
  keplet.keyBuffer = "x";
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "n"), "-12x");
}

// Keplets and controls made in a burst move their tables about; the burst
// goes on with its own program and variables found afresh.
TEST_F(KepletInstructionTest, TablesGrowingInABurst) {
  variables = {{"x", "10"}, {"y", "10"}, {"w", "20"}, {"h", "20"}, {"title", "T"}};
  KpsBuilder builder;
  // This starts the burst, so the single slice of Run carries out all 150 instructions that the
  // loop adds.
  builder.Label("main").Op("bh", {}).Raw("a");
  for (int i = 0; i < 30; ++i) {
    const std::string name = "k" + std::to_string(i);
    // Makes a variable holding its own name as text, then opens a Keplet with it; KOPEN writes the
    // full name back, as the check on k29 shows.
    builder.Op("cb", {name}).Op("da", {name, name}).Op("ba", {"x", "y", "w", "h", "title", name});
    builder.Op("bi", {name, "b"}).Raw("\x01").Op("db", {"x", "x", "1"});
  }
  const std::int32_t p = Run(builder);
  EXPECT_EQ(system.keplets.HighestIndex(), 30);
  EXPECT_EQ(system.controls.Count(), 30u);
  // x goes up by 1 in each of the 30 turns, from 10 to 40, so a lost or misplaced variable would
  // show here.
  EXPECT_EQ(Get(p, "x"), "40");
  EXPECT_EQ(Get(p, "k29"), Prefix(p) + "k29");
}

}  // namespace
}  // namespace keplets

namespace keplets {
namespace {

// One of the pool, at random.
std::string PickOne(std::mt19937& random, std::initializer_list<const char*> pool) {
  return std::string(pool.begin()[random() % pool.size()]);
}

// Random code of the instructions that name Keplets, with names drawn from
// small pools so that texts change under a kept name, Keplets of a name
// come after it was missed, and the Desktop is named too.
std::string RandomKepletCode(std::mt19937& random) {
  const auto pick = [&](std::initializer_list<const char*> pool) { return PickOne(random, pool); };
  const auto nameVariable = [&] { return pick({"n", "m", "k"}); };
  std::string code;
  const int count = 1 + int(random() % 30);
  for (int i = 0; i < count; ++i) {
    switch (random() % 10) {
      case 0:
        code += testing::Instruction("ba", {"x", "y", "w", "h", "t", nameVariable()});
        break;
      case 1:
        code += testing::Instruction(
            "da",
            {nameVariable(), pick({"Main", " main ", "MAIN", "desktop", "Other", "", "nope"})});
        break;
      case 2:
        code += testing::Instruction("df", {nameVariable(), pick({"n", "m", "\"x\"", "\"\""}),
                                            pick({"m", "k", "\"Main\"", "\"\""})});
        break;
      case 3:
        code += testing::Instruction("bc", {"x", "y", "t", nameVariable()});
        break;
      case 4:
        code += "be" + pick({"a", "b", "l"}) +
                testing::Instruction("", {nameVariable(), "x", "y", "w", "h"});
        break;
      case 5:
        code += testing::Instruction("dg", {nameVariable(), "keys"});
        break;
      case 6:
        code += testing::Instruction(
            "b1", {pick({"Main", "main ", "Other", "nope"}), "visible", pick({"0", "1"})});
        break;
      case 7:
        code += testing::Instruction("bi", {pick({"Main", "Other", "nope"}), "b"}) +
                std::string(1, char(1 + random() % 2));
        break;
      case 8:
        code += testing::Instruction("bg", {"x", "y", "w"});
        break;
      default:  // a property of a control that may or may not be there yet
        if (random() % 2)
          code +=
              testing::Instruction("bj", {pick({"Main", "Other", "nope"}), pick({"b", "B", "c"}),
                                          pick({"x", "value", "text"}), pick({"7", "Go", ""})});
        else
          code += testing::Instruction("bl", {pick({"Main", "Other"}), pick({"b", "c"}),
                                              pick({"y", "text"}), nameVariable()});
        break;
    }
  }
  return code;
}

// The pixels of every image DC (the Desktop's, which are many, only when
// asked) and what else the Keplet instructions leave.
std::string KepletState(System& system, bool desktop) {
  std::string state;
  for (const Keplet& keplet : system.keplets.Entries()) {
    state += keplet.name + '|' + std::to_string(keplet.visible) + '|' + keplet.keyBuffer + '|';
    if (keplet.image && (desktop || &keplet != &system.keplets.At(0)))
      state.append(reinterpret_cast<const char*>(keplet.image->pixels.data()),
                   keplet.image->pixels.size());
    state += '\n';
  }
  for (const Variable& variable : system.variables.Entries())
    state += variable.name + '=' + variable.value.Text() + '\n';
  for (std::uint32_t n = 1; n <= system.controls.Count(); ++n) {
    const Control& c = system.controls.Number(n);
    state += std::to_string(c.keplet) + ' ' + std::to_string(c.x) + ' ' + std::to_string(c.y) +
             ' ' + std::to_string(c.value) + ' ' + c.text + '\n';
  }
  return state;
}

// The program loaded into both twins under the same number, with the
// variables defined in each; its index.
std::int32_t LoadIntoBoth(testing::ScriptHarness& one, testing::ScriptHarness& other,
                          const KpsBuilder& builder,
                          std::initializer_list<std::pair<const char*, const char*>> variables) {
  const std::int32_t p = one.Load(builder);
  EXPECT_EQ(other.Load(builder), p);
  other.system.programs.Renumber(p, one.At(p).number);
  for (testing::ScriptHarness* h : {&one, &other})
    for (const auto& [name, value] : variables) h->Define(p, name, value);
  return p;
}

TEST(KepletNamesTwin, KeptKepletsAndControlsNeverChangeWhatAProgramDoes) {
  std::mt19937 random(777);
  int compared = 0;
  for (int scenario = 0; scenario < 150; ++scenario) {
    SCOPED_TRACE(scenario);
    testing::ScriptHarness kept, plain;
    plain.system.shortcuts.Set(Shortcuts::kKepletNames | Shortcuts::kControlNames, false);
    if (scenario % 3 == 2) {  // the variables looked up on every run: nothing of a text is kept
      kept.system.shortcuts.Set(Shortcuts::kDecodedOperands, false);
      plain.system.shortcuts.Set(Shortcuts::kDecodedOperands, false);
    }
    StartUp(kept.system);
    StartUp(plain.system);
    KpsBuilder builder;
    builder.Label("main");
    builder.Raw(RandomKepletCode(random));
    const std::int32_t p = LoadIntoBoth(kept, plain, builder,
                                        {{"x", "3"},
                                         {"y", "4"},
                                         {"w", "20"},
                                         {"h", "12"},
                                         {"t", "Hi"},
                                         {"n", "Main"},
                                         {"m", "desktop"},
                                         {"k", ""},
                                         {"keys", ""}});
    for (int slice = 0; slice < 120; ++slice) {
      if (random() % 10 == 0) {  // a key into the topmost Keplet, as the kernel types it
        const std::string key(1, char('a' + random() % 26));
        for (testing::ScriptHarness* h : {&kept, &plain})
          if (h->system.keplets.ZOrder().size() > 1)
            h->system.keplets.KeyBuffer(h->system.keplets.ZOrder()[1]) += key;
      }
      if (random() % 15 == 0) {  // the program starts again from the top
        StartHandler(kept.system, p, "main", HandlerCause::Timer);
        StartHandler(plain.system, p, "main", HandlerCause::Timer);
      }
      RunTimeSlice(kept.system, p);
      RunTimeSlice(plain.system, p);
      ASSERT_EQ(kept.At(p).pc, plain.At(p).pc) << slice;
      ASSERT_EQ(KepletState(kept.system, false), KepletState(plain.system, false)) << slice;
      ++compared;
    }
    ASSERT_EQ(KepletState(kept.system, true), KepletState(plain.system, true));
  }
  EXPECT_GT(compared, 5000);
}

}  // namespace
}  // namespace keplets

namespace keplets {
namespace {

// Everything of the controls and timers that CSETV may set, and the memory
// their texts were charged.
std::string ControlsState(const System& system) {
  std::string state;
  for (std::uint32_t n = 1; n <= system.controls.Count(); ++n) {
    const Control& c = system.controls.Number(n);
    for (const std::int32_t field :
         {c.x, c.y, c.width, c.height, c.visible, c.enabled, c.value, c.integer1, c.integer2,
          c.textLength, c.string1Length, c.string2Length})
      state += std::to_string(field) + ' ';
    state += c.text + '|' + c.string1 + '|' + c.string2 + '\n';
  }
  for (const Timer& timer : system.timers.entries)
    state += timer.name + ' ' + std::to_string(timer.enabled) + ' ' +
             std::to_string(timer.interval) + ' ' + timer.callback + '\n';
  state += "edits " + std::to_string(system.controls.Edits()) + " memory " +
           std::to_string(system.memory.Used()) + '\n';
  return state;
}

// Random CSETVs of every property, of buttons, a timer and a missing control,
// from variables that hold numbers made by arithmetic, by reading their text,
// and texts that read as other numbers or none.
std::string RandomPropertyCode(std::mt19937& random) {
  const auto pick = [&](std::initializer_list<const char*> pool) { return PickOne(random, pool); };
  const auto variable = [&] { return pick({"a", "b", "s"}); };
  std::string code;
  const int count = 1 + int(random() % 25);
  for (int i = 0; i < count; ++i) {
    switch (random() % 5) {
      case 0:
        code += testing::Instruction(
            pick({"db", "dd"}),
            {variable(), variable(), pick({"1", "-1", "1000", "2147483647", "-2147483648", "a"})});
        break;
      case 1:
        code += testing::Instruction(
            "da", {variable(), pick({"12", "-7", "5.7", " 3", "-0", "2147483647", "-2147483648",
                                     "4294967296", "abc", "", "&H10", "1e3", "007", "0"})});
        break;
      case 2: {  // a text, or a number's text read, so that it holds both; then maybe read as a
                 // number
        const std::string made = variable();
        code += testing::Instruction(
            "df",
            {made, pick({"a", "b", "\"5.7\"", "\" 3\"", "\"-0\"", "\"12\"", "\"x\""}), "\"\""});
        if (random() % 2) code += testing::Instruction("db", {variable(), made, "0"});
        break;
      }
      default:
        code += testing::Instruction(
            "bl",
            {"Main", pick({"b", "c", "tm", "nope"}),
             pick({"x", "y", "width", "height", "visible", "enabled", "value", "text", "integer1",
                   "integer2", "string1", "string2", "interval", "callback", "bogus"}),
             variable()});
        break;
    }
  }
  return code;
}

TEST(NumberPropertiesTwin, APropertySetFromANumberIsSetAsFromItsText) {
  std::mt19937 random(1818);
  int compared = 0;
  for (int scenario = 0; scenario < 80; ++scenario) {
    SCOPED_TRACE(scenario);
    testing::ScriptHarness quick, plain;
    plain.system.shortcuts.Set(Shortcuts::kNumberProperties, false);
    if (scenario % 4 == 3) {  // the control found afresh on every run
      quick.system.shortcuts.Set(Shortcuts::kControlNames, false);
      plain.system.shortcuts.Set(Shortcuts::kControlNames, false);
    }
    if (scenario % 4 == 2) {  // LET's literals stored as texts of their own
      quick.system.shortcuts.Set(Shortcuts::kSharedLiterals, false);
      plain.system.shortcuts.Set(Shortcuts::kSharedLiterals, false);
    }
    StartUp(quick.system);
    StartUp(plain.system);
    KpsBuilder builder;
    builder.Label("main").Op("bh", {}).Raw("a");
    builder.Op("ba", {"x", "y", "w", "h", "t", "n"});
    builder.Op("bi", {"Main", "b"}).Raw("\x01").Op("bi", {"Main", "c"}).Raw("\x02");
    builder.Op("bi", {"Main", "tm"}).Raw(std::string(1, '\0'));
    builder.Label("again").Op("bh", {}).Raw("a").Raw(RandomPropertyCode(random));
    const std::int32_t p = LoadIntoBoth(quick, plain, builder,
                                        {{"x", "3"},
                                         {"y", "4"},
                                         {"w", "20"},
                                         {"h", "12"},
                                         {"t", "Hi"},
                                         {"n", "Main"},
                                         {"a", "5"},
                                         {"b", "-3"},
                                         {"s", "7"}});
    for (int run = 0; run < 10; ++run) {
      if (run > 0) {  // the same code again, on the values it left
        StartHandler(quick.system, p, "again", HandlerCause::Timer);
        StartHandler(plain.system, p, "again", HandlerCause::Timer);
      }
      RunTimeSlice(quick.system, p);
      RunTimeSlice(plain.system, p);
      ASSERT_EQ(ControlsState(quick.system), ControlsState(plain.system)) << run;
      ASSERT_EQ(KepletState(quick.system, false), KepletState(plain.system, false)) << run;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 800);
}

}  // namespace
}  // namespace keplets
