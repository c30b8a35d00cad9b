// Controls: the record, the lookup by Keplet and name, the hand-over of
// timer controls and the drawing by type.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "keplet/compose.h"
#include "keplet/controls.h"
#include "keplet/widgets.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "tests/support/desktop_system.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

// Follows controls from their creation through property changes to the pixels they leave in a
// Keplet's image. Properties reach a control by Keplet index and name, and timer controls pass
// theirs on to an entry in system.timers. Drawing picks a widget routine by type, so the tests
// predict a picture by calling that routine on a copy of the image and comparing the pixels.
// DrawControls may leave out a repaint when nothing has changed; the later tests alter one thing
// at a time, or run two systems through the same random steps, to show that this makes no
// difference to the pictures.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() {
    keplet = test.Open("win", 10, 10, 310, 210, "Window");
    bare = test.Open("bare", 400, 10, 600, 210, "____NOTITLE____");
  }

  std::uint32_t Make(std::string_view name, std::int32_t type, std::int32_t k = -1) {
    CreateControl(system, k < 0 ? keplet : k, 3, name, type);
    return system.controls.Count();
  }
  Control& Record(std::uint32_t number) { return system.controls.Edit(number); }
  void Set(std::string_view name, std::string_view property, std::string_view value,
           std::int32_t k = -1) {
    SetControlProperty(system, k < 0 ? keplet : k, name, property, value);
  }
  Image& ImageOf(std::int32_t k) { return *system.keplets.At(k).image; }

  testing::DesktopSystem test;
  System& system = test.system;
  std::int32_t keplet = 0;
  std::int32_t bare = 0;
};

TEST_F(ControlsTest, NewControlIsAZeroedRecordWithItsNameAsGiven) {
  // Longer than both limits: the record keeps 128 of the 200 characters, while nameLength stops at
  // 64. Outer spaces are kept, which is why the other name has a length of 11.
  const std::string longName(200, 'N');
  const std::uint32_t n = Make(" My Button ", kButton);
  const std::uint32_t m = Make(longName, 7);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(m, 2u);
  const Control& c = Record(n);
  EXPECT_EQ(c.name, " My Button ");
  EXPECT_EQ(c.nameLength, 11);
  EXPECT_EQ(c.keplet, keplet);
  EXPECT_EQ(c.program, 3);
  EXPECT_EQ(c.type, kButton);
  EXPECT_EQ(c.visible, 0);
  EXPECT_EQ(c.enabled, 0);
  EXPECT_EQ(c.textLength, 0);
  EXPECT_EQ(Record(m).name, longName.substr(0, 128));
  EXPECT_EQ(Record(m).nameLength, 64);
  EXPECT_EQ(Record(m).type, 7);
  EXPECT_TRUE(system.timers.entries.empty());
}

TEST_F(ControlsTest, PropertiesAndNamesMatchInAnyCase) {
  const std::uint32_t n = Make("OkButton", kButton);
  struct Case {
    const char* property;
    const char* value;
    // A pointer to member, so that a table row can say which field its property should change.
    std::int32_t Control::*field;
    std::int32_t expected;
  };
  // Numbers are cut to 32 bits: 4294967297 is 2^32 + 1 and leaves 1, and 4294967295 leaves -1.
  // "&H10" is hexadecimal for 16, and the word "true" gives 0, not 1. The last value does not fit
  // in 64 bits and gives -1, which is what the low half of the largest 64-bit number gives.
  for (const Case& c :
       {Case{"X", "5", &Control::x, 5}, Case{"y", "-6", &Control::y, -6},
        Case{"Width", "&H10", &Control::width, 16}, Case{"HEIGHT", "40", &Control::height, 40},
        Case{"visible", "true", &Control::visible, 0}, Case{"Enabled", "2", &Control::enabled, 2},
        Case{"value", "4294967295", &Control::value, -1},
        Case{"integer1", "4294967297", &Control::integer1, 1},
        Case{"integer2", "-1", &Control::integer2, -1},
        Case{"INTEGER1", "99999999999999999999", &Control::integer1, -1}}) {
    SCOPED_TRACE(c.property);
    Set("okBUTTON", c.property, c.value);
    EXPECT_EQ(Record(n).*c.field, c.expected);
  }
  Set("okbutton", "caption", "7");   // not a property: nothing changes
  Set(" okbutton", "x", "99");       // names are not trimmed
  Set("okbutton", "x", "99", bare);  // another Keplet's control of that name does not exist
  // Still the 5 from the first row, so none of the three calls above wrote to it.
  EXPECT_EQ(Record(n).x, 5);
}

TEST_F(ControlsTest, OnlyTheFirstSixtyFourCharactersTakePartInLookups) {
  // Both names agree in these 64 characters, so a lookup cannot tell the two records apart.
  const std::string prefix(64, 'a');
  const std::uint32_t first = Make(prefix + "-first", kButton);
  const std::uint32_t second = Make(prefix + "-second", kButton);
  Set(prefix + "-second", "x", "1");  // the full name is longer than anything compared
  EXPECT_EQ(Record(second).x, 0);
  EXPECT_EQ(Record(first).x, 0);
  // Exactly as long as the compared part, so it matches both records, and the one with the lower
  // number wins.
  Set(std::string(64, 'A'), "x", "2");
  EXPECT_EQ(Record(first).x, 2);
  EXPECT_EQ(Record(second).x, 0);
  // One character short: the lengths have to agree too, a matching beginning is not enough.
  Set(std::string(63, 'a'), "x", "3");
  EXPECT_EQ(Record(first).x, 2);
}

TEST_F(ControlsTest, LaterControlOfTheSameNameIsNeverReached) {
  const std::uint32_t first = Make("twin", kButton);
  const std::uint32_t second = Make("TWIN", kCheckBox);
  // The lookup stops at the first match, so the second record can be reached by its number but not
  // by this name.
  Set("Twin", "value", "1");
  EXPECT_EQ(Record(first).value, 1);
  EXPECT_EQ(Record(second).value, 0);
}

TEST_F(ControlsTest, TextsKeepTheirCapacityAndTheFullLength) {
  const std::uint32_t n = Make("b", kButton);
  const std::string huge(40000, 'x');
  // Each text holds up to 32768 characters, but its length field records the length before
  // cutting. Code that reads a text must not take that field for the size of the string.
  for (const char* property : {"text", "string1", "string2"}) Set("b", property, huge);
  const Control& c = Record(n);
  EXPECT_EQ(c.text, huge.substr(0, 32768));
  EXPECT_EQ(c.textLength, 40000);
  EXPECT_EQ(c.string1.size(), 32768u);
  EXPECT_EQ(c.string1Length, 40000);
  EXPECT_EQ(c.string2.size(), 32768u);
  EXPECT_EQ(c.string2Length, 40000);
  Set("b", "text", "short");
  EXPECT_EQ(c.text, "short");
  EXPECT_EQ(c.textLength, 5);
}

TEST_F(ControlsTest, TimerControlHandsItsPropertiesToItsTimer) {
  // Creating it also adds a timer with the same name and program. From then on SetControlProperty
  // writes to the timer, so the record's own visible and enabled stay 0.
  const std::uint32_t n = Make("Tick", kTimerControl);
  ASSERT_EQ(system.timers.entries.size(), 1u);
  const Timer& timer = system.timers.entries[0];
  EXPECT_EQ(timer.name, "Tick");
  EXPECT_EQ(timer.program, 3);
  Set("TICK", "Interval", "250");
  Set("tick", "visible", "1");
  Set("tick", "callback", "OnTick");
  EXPECT_EQ(timer.interval, 250);
  // The callback's name is stored in lower case, unlike the timer's own name.
  EXPECT_EQ(timer.callback, "ontick");
  EXPECT_EQ(Record(n).visible, 0);
  EXPECT_EQ(Record(n).enabled, 0);
}

TEST_F(ControlsTest, TimerControlsOfTheDesktopStillReachTheirTimer) {
  // Index 0 works as the owner of a timer control, although ControlAt passes over the Desktop's
  // controls.
  Make("tick", kTimerControl, 0);
  Set("tick", "interval", "100", 0);
  EXPECT_EQ(system.timers.entries[0].interval, 100);
}

TEST_F(ControlsTest, TimerControlWhoseNameIsNotHeldWholeNeverReachesItsTimer) {
  // 67 characters: the timer keeps them whole, while a control lookup compares 64.
  const std::string longName = std::string(64, 't') + "ock";
  Make(" tick ", kTimerControl);
  Make(longName, kTimerControl);
  ASSERT_EQ(system.timers.entries.size(), 2u);
  EXPECT_EQ(system.timers.entries[0].name, "tick");
  EXPECT_EQ(system.timers.entries[1].name, longName);
  // The control is found under its name with the spaces, but its timer's name was trimmed to
  // "tick", so the hand-over finds no timer. The long name fails likewise: the 64 characters that
  // find the control are not the timer's 67.
  Set(" tick ", "enabled", "1");
  Set(longName.substr(0, 64), "enabled", "1");
  EXPECT_EQ(system.timers.entries[0].enabled, 0);
  EXPECT_EQ(system.timers.entries[1].enabled, 0);
}

// --- Drawing ----------------------------------------------------------------

struct DrawCase {
  const char* label;
  std::int32_t type;
  // Chooses between the fixture's two Keplets, and with them the client origin.
  bool captionBar;
  std::int32_t visible;
  std::int32_t value;
  std::int32_t enabled;
  std::int32_t x, y, width, height;
  // What the control should look like, drawn straight into the expected image.
  std::function<void(const Theme&, Image&, std::string_view text)> draw;
};

class ControlDrawing : public ControlsTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(ControlDrawing, DrawsByTypeAtTheClientRectangle) {
  const DrawCase& c = GetParam();
  const std::int32_t k = c.captionBar ? keplet : bare;
  const std::uint32_t n = Make("c", c.type, k);
  Control& control = Record(n);
  control.visible = c.visible;
  control.value = c.value;
  control.enabled = c.enabled;
  control.x = c.x;
  control.y = c.y;
  control.width = c.width;
  control.height = c.height;
  // Set through the property call, because that fills in textLength along with the text.
  Set("c", "text", "Press me now please", k);

  // Copied once the Keplet's frame is in the image, so that the control is the one possible
  // difference.
  Image expected = ImageOf(k);
  if (c.draw) c.draw(system.theme, expected, "Press me now please");
  DrawControls(system, k);
  EXPECT_TRUE(ImageOf(k).pixels == expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ControlDrawing,
    ::testing::Values(DrawCase{"Button", kButton, true, 1, 0, 1, 10, 20, 60, 40,
                               [](const Theme& theme, Image& image, std::string_view text) {
                                 // Left is 1 + 10 and top 12 + 20; right and bottom add the width
                                 // 60 and the height 40. After the text come value and enabled.
                                 DrawButton(theme, image, 11, 32, 71, 72, text, 0, 1, 0);
                               }},
                      DrawCase{"ButtonWithoutCaptionBar", kButton, false, 1, 1, 0, 10, 20, 60, 40,
                               [](const Theme& theme, Image& image, std::string_view text) {
                                 // Without a caption bar the top is 1 + 20 = 21, not 32.
                                 DrawButton(theme, image, 11, 21, 71, 61, text, 1, 0, 0);
                               }},
                      DrawCase{"CheckBoxFlagsAreTheLowEightBits", kCheckBox, true, 1, 257, 513, 5,
                               5, 150, 30,
                               [](const Theme& theme, Image& image, std::string_view text) {
                                 // 257 and 513 both leave 1 in their low eight bits, so value and
                                 // enabled arrive as 1.
                                 DrawCheckBox(theme, image, 6, 17, 156, 47, text, 1, 1);
                               }},
                      DrawCase{"ScrollBarIsThirteenRowsHigh", kScrollBar, true, 1, 40, 1, 0, 0, 120,
                               40,
                               [](const Theme& theme, Image& image, std::string_view) {
                                 // The bottom is top + 12, which makes rows 12 to 24 with both
                                 // ends included; the control's height of 40 is ignored. Its value
                                 // is placed on a range from 0 to 100.
                                 DrawScrollBar(theme, image, 1, 12, 121, 24, 0, 100, 40, 0, 1);
                               }},
                      DrawCase{"ProgressBarIsThirteenRowsHigh", kProgressBar, false, 1, 75, 0, 3, 4,
                               100, 2,
                               [](const Theme& theme, Image& image, std::string_view) {
                                 // The top is 1 + 4 = 5 and the bottom again 12 further on, here
                                 // more than the control's height of 2.
                                 DrawProgressBar(theme, image, 4, 5, 104, 17, 75, 0);
                               }},
                      DrawCase{"OtherTypesDrawNothing", 3, true, 1, 0, 1, 0, 0, 50, 50, nullptr},
                      DrawCase{"VisibleTwoDrawsNothing", kButton, true, 2, 0, 1, 0, 0, 50,
                               50, nullptr},
                      DrawCase{"TimerControlsDrawNothing", kTimerControl, true, 1, 0, 1, 0, 0,
                               50, 50, nullptr},
                      DrawCase{"HugeButtonIsHeldToTheRange", kButton, true, 1, 0, 1,
                               10, 10, kMax, kMax,
                               [](const Theme& theme, Image& image, std::string_view text) {
                                 // 11 + kMax and 22 + kMax are out of range, so right and bottom
                                 // stop at kMax.
                                 DrawButton(theme, image, 11, 22, kMax, kMax, text, 0, 1, 0);
                               }},
                      DrawCase{"ControlFarToTheLeftIsHeldToTheRange", kProgressBar, true, 1, 50, 1,
                               kMin, kMax, kMax, 5,
                               [](const Theme& theme, Image& image, std::string_view) {
                                 // The left edge kMin + 1 still fits, and adding the width kMax
                                 // gives exactly 0. The top, 12 + kMax, is held to kMax, and so is
                                 // the bottom.
                                 DrawProgressBar(theme, image, kMin + 1, kMax, 0, kMax, 50, 1);
                               }}),
    [](const ::testing::TestParamInfo<DrawCase>& drawCase) {
      // The label becomes part of the test's name, so labels must be unique and made of letters,
      // digits or underscores.
      return std::string(drawCase.param.label);
    });

TEST_F(ControlsTest, LaterControlsAreDrawnOverEarlierOnesWithTheStoredCaption) {
  const std::uint32_t under = Make("under", kButton);
  const std::uint32_t over = Make("over", kCheckBox);
  for (const std::uint32_t n : {under, over}) {
    Record(n).visible = 1;
    Record(n).enabled = 1;
    Record(n).width = 80;
    Record(n).height = 30;
  }
  const std::string huge(40000, 'w');
  Set("under", "text", huge);
  Set("over", "text", "Tick");
  Image expected = ImageOf(keplet);
  // Both controls sit at (0, 0) with size 80 by 30. The button gets the 32768 characters that are
  // stored, although textLength says 40000, so drawing must stop at the end of the string. The
  // order of the two calls matters because the box covers the button.
  DrawButton(system.theme, expected, 1, 12, 81, 42, huge.substr(0, 32768), 0, 1, 0);
  DrawCheckBox(system.theme, expected, 1, 12, 81, 42, "Tick", 0, 1);
  DrawControls(system, keplet);
  EXPECT_TRUE(ImageOf(keplet).pixels == expected.pixels);
}

// Painting the same controls again over an untouched picture changes nothing
// and is left out; everything that can change the picture must bring the
// painting back.
struct RepaintCase {
  const char* label;
  // Receives the button's record for direct edits, and the system for changes made elsewhere.
  std::function<void(System&, Control& button)> change;
};

class ControlRepaint : public ControlsTest, public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(ControlRepaint, PaintsAgainAfterAnyChange) {
  const std::uint32_t button = Make("b", kButton);
  const std::uint32_t box = Make("c", kCheckBox);
  for (const std::uint32_t n : {button, box}) {
    Record(n).visible = 1;
    Record(n).enabled = 1;
    Record(n).width = 80;
    Record(n).height = 30;
  }
  // Puts the box in rows 52 to 82, clear of the button in rows 12 to 42, so that repainting it
  // cannot disturb the button's pixels.
  Record(box).y = 40;
  Set("b", "text", "Press");
  Set("c", "text", "Tick");
  // This first painting gives the shortcut something to skip later. Without it the second call
  // would have to paint anyway and the test would prove nothing.
  DrawControls(system, keplet);

  GetParam().change(system, Record(button));
  // Copied after the change, because the change may itself draw into the image.
  Image expected = ImageOf(keplet);
  const Control& b = Record(button);
  // DrawControls does not erase. A button that has just been hidden stays in the picture from the
  // first painting, so it is simply not drawn again here.
  if (b.visible == 1) {
    // The casts keep the low eight bits of value and enabled, as DrawControls does. The substr
    // also copes with a textLength beyond the stored text.
    DrawButton(system.theme, expected, 1 + b.x, 12 + b.y, 1 + b.x + b.width, 12 + b.y + b.height,
               std::string_view(b.text).substr(0, std::size_t(b.textLength)), std::uint8_t(b.value),
               std::uint8_t(b.enabled), 0);
  }
  DrawCheckBox(system.theme, expected, 1, 52, 81, 82, "Tick", 0, 1);
  DrawControls(system, keplet);
  EXPECT_TRUE(ImageOf(keplet).pixels == expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ControlRepaint,
    ::testing::Values(
        RepaintCase{"Nothing", [](System&, Control&) {}},
        RepaintCase{"ProgramDrawsOverTheControls",
                    [](System& system, Control&) {
                      std::string name = "WIN";
                      Image* image = ImageDCForDrawing(system, name);
                      // Covers columns 0 to 60 of rows 20 to 60, which cuts into both the button
                      // and the box. No record changes, so a check of the controls alone would
                      // miss that they need painting again.
                      DrawLine(*image, 0, 20, 60, 60, 0xFFFF0000, Shape::FilledBox);
                    }},
        RepaintCase{"FieldChangedInPlace", [](System&, Control& b) { b.enabled = 0; }},
        RepaintCase{"TextSet",
                    [](System& system, Control&) {
                      // Index 1 is the fixture's "win", the Keplet that owns the button.
                      SetControlProperty(system, 1, "b", "text", "Other words");
                    }},
        RepaintCase{"Moved", [](System&, Control& b) { b.x = 30; }},
        RepaintCase{"ThemeChanged",
                    [](System& system, Control&) { system.theme.buttonFace = 0xFF123456; }},
        RepaintCase{"Hidden", [](System&, Control& b) { b.visible = 0; }}),
    [](const ::testing::TestParamInfo<RepaintCase>& repaintCase) {
      return std::string(repaintCase.param.label);
    });

// Two systems fed the same steps, one leaving unchanged pictures alone and
// one painting its controls on every call, must hold the same pixels after
// every step: in every image and on the screen.
class PictureShortcut : public ::testing::Test {
 protected:
  // Has to match the names used in Build, so that a random property change finds its control.
  static constexpr const char* kControlNames[] = {"b", "c", "s", "p", "o", "t", "over"};

  PictureShortcut() {
    plain.system.shortcuts.Set(Shortcuts::kControlPictures, false);
    Build(cached.system);
    Build(plain.system);
  }

  static void Open(System& system, std::string name, std::int32_t x1, std::int32_t y1,
                   std::int32_t x2, std::int32_t y2, std::string_view title) {
    CreateKeplet(system, x1, y1, x2, y2, name, title);
  }

  // The order of creation fixes the numbers: Keplets 1 to 4, then controls 1 to 7 for the first, 8
  // to 14 for the second and so on up to 28. RandomStep and the click test rely on them.
  static void Build(System& system) {
    StartUp(system);
    Open(system, "one", 20, 30, 300, 250, "One");
    Open(system, "two", 200, 100, 520, 400, "Two");
    Open(system, "bare", 400, 300, 700, 560, "____NOTITLE____");
    // A second entry of a name: its frame went into the first one's image.
    Open(system, "ONE", 560, 20, 780, 200, "Twin");
    const struct {
      const char* name;
      std::int32_t type, x, y, width, height;
      const char* text;
    } controls[] = {
        {"b", kButton, 10, 10, 80, 30, "Press me"},
        {"c", kCheckBox, 10, 60, 150, 12, "Remember"},
        {"s", kScrollBar, 10, 90, 150, 12, ""},
        {"p", kProgressBar, 10, 120, 150, 12, ""},
        {"o", 3, 0, 0, 60, 60, ""},
        {"t", kTimerControl, 0, 0, 0, 0, ""},
        // Last, and over b and c, so that hiding it must bring theirs back.
        {"over", kButton, 40, 20, 90, 40, "Overlapping caption"},
    };
    for (std::int32_t k = 1; k <= 4; ++k) {
      for (const auto& c : controls) {
        CreateControl(system, k, 0, c.name, c.type);
        for (const auto& [property, value] :
             {std::pair<const char*, std::string>{"x", std::to_string(c.x)},
              {"y", std::to_string(c.y)},
              {"width", std::to_string(c.width)},
              {"height", std::to_string(c.height)},
              {"text", c.text},
              {"visible", "1"},
              {"enabled", "1"}}) {
          SetControlProperty(system, k, c.name, property, value);
        }
      }
    }
  }

  // The output of mt19937 is fixed by the C++ standard, and a plain modulo keeps it so. The
  // standard distributions may give other numbers with another library, and then a failing step
  // could not be found again.
  std::uint32_t Next() { return std::uint32_t(random()); }
  std::uint32_t Pick(std::uint32_t n) { return Next() % n; }
  // Both ends are included: Between(-20, 160) picks one of 181 values.
  std::int32_t Between(std::int32_t low, std::int32_t high) {
    return low + std::int32_t(Pick(std::uint32_t(high - low + 1)));
  }

  // Random values must be drawn before the step is handed over. A draw inside it would run once
  // per system and give the two different input.
  void Both(const std::function<void(System&)>& step) {
    step(cached.system);
    step(plain.system);
  }
  // Runs one kernel pass on each system with the same pointer, which is set first so that the pass
  // can see it.
  void Pass(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    for (testing::TestSystem* t : {&cached, &plain}) {
      t->platform.SetMouse(x, y, buttons);
      RunPass(t->system);
    }
  }

  // One step of what programs, the user and the kernel do to the pictures.
  void RandomStep() {
    // Stays within the Keplets that Build made. Those added by case 9 get higher indices and no
    // controls of their own.
    const std::int32_t k = Between(1, 4);
    const char* control = kControlNames[Pick(std::size(kControlNames))];
    // Most steps draw or run a pass, so that a picture is often left as it
    // was painted; the others change what the controls should look like.
    const std::uint32_t roll = Pick(100);
    // The limits are running percentages: 12 for numbers, 6 for flags, 5 for texts, 22 for a
    // program's drawing and 35 for passes, then 4, 4, 3 and 2, with the last 7 going to the
    // default branch.
    const int kind = roll < 12   ? 0
                     : roll < 18 ? 1
                     : roll < 23 ? 2
                     : roll < 45 ? 3
                     : roll < 80 ? 4
                     : roll < 84 ? 5
                     : roll < 88 ? 6
                     : roll < 91 ? 7
                     : roll < 93 ? 9
                                 : 8;
    switch (kind) {
      case 0: {
        static constexpr const char* kNumeric[] = {"x", "y", "width", "height", "value"};
        const char* property = kNumeric[Pick(std::size(kNumeric))];
        // Negative values are included on purpose: they place controls left of or above the client
        // area and turn sizes inside out.
        const std::string value = std::to_string(Between(-20, 160));
        Both([&](System& s) { SetControlProperty(s, k, control, property, value); });
        break;
      }
      case 1: {
        static constexpr const char* kFlags[] = {"visible", "enabled"};
        const char* property = kFlags[Pick(2)];
        // Mostly 1, so that most controls stay on show.
        const std::uint32_t flag = Pick(6);
        // 0 and 2 each come up once in six. 2 is not zero, yet a control with visible at 2 is not
        // drawn, so the shortcut must tell it from 1.
        const std::string value = flag == 0 ? "0" : flag == 1 ? "2" : "1";
        Both([&](System& s) { SetControlProperty(s, k, control, property, value); });
        break;
      }
      case 2: {
        static constexpr const char* kTexts[] = {"", "OK", "Two words", "A much longer caption"};
        const char* text = kTexts[Pick(std::size(kTexts))];
        Both([&](System& s) { SetControlProperty(s, k, control, "text", text); });
        break;
      }
      case 3: {
        // A program draws through the image's name, as its instructions do.
        static constexpr const char* kImages[] = {"one", "two", "bare", "desktop", "nothing"};
        // "nothing" belongs to no entry, so a failed lookup by name is part of the mix.
        const char* name = kImages[Pick(std::size(kImages))];
        // Declared one after another, because C++ evaluates declarators in order but leaves the
        // order of call arguments open; the random sequence has to come out the same in each run.
        const double x1 = Between(0, 200), y1 = Between(0, 200);
        const double x2 = Between(0, 200), y2 = Between(0, 200);
        const Colour colour = 0xFF000000u | Next();
        const Shape shape = Pick(2) == 0 ? Shape::FilledBox : Shape::Line;
        Both([&](System& s) {
          // Made anew for each system, so that both lookups start from the same text.
          std::string imageName = name;
          s.platform.DrawLine(ImageDCForDrawing(s, imageName), x1, y1, x2, y2, colour, shape);
        });
        break;
      }
      case 4: {
        // Pointer over a control, over a caption strip or anywhere, held or not.
        const Keplet& keplet = cached.system.keplets.At(k);
        std::int32_t x = Between(0, 799), y = Between(0, 599);
        const std::uint32_t where = Pick(3);
        if (where == 0) {
          // Positions are read from the cached system and used for both, so that the pointer is
          // the same. No step adds controls, so 28 stays the highest number.
          const Control& c = cached.system.controls.Number(Between(1, 28));
          const Keplet& owner = cached.system.keplets.At(c.keplet);
          // The middle of the control: the client origin of its Keplet, plus its offset and half
          // its size.
          x = owner.x1 + 1 + c.x + c.width / 2;
          y = owner.y1 + (owner.hasCaption == 1 ? 12 : 1) + c.y + c.height / 2;
        } else if (where == 1) {
          // 5 rows down lies within rows 1 to 11 of a caption strip, so a held button can start a
          // drag here. On "bare" the same point is in the client area.
          x = keplet.x1 + 30;
          y = keplet.y1 + 5;
        }
        // Held in two passes out of three, so that presses and drags often last over several
        // passes.
        Pass(x, y, Pick(3) == 0 ? 0 : 1);
        break;
      }
      case 5: {
        const char* value = Pick(3) == 0 ? "0" : "1";
        Both([&](System& s) { SetKepletProperty(s, k, "visible", value); });
        break;
      }
      case 6:
        Both([&](System& s) { ActivateKeplet(s, k); });
        break;
      case 7: {
        const Colour colour = 0xFF000000u | Next();
        // Chosen outside the step, so that both systems change the same theme colour. No record
        // changes, which makes this a repaint that the controls alone do not call for.
        const std::uint32_t which = Pick(3);
        Both([&](System& s) {
          Colour& field = which == 0   ? s.theme.buttonFace
                          : which == 1 ? s.theme.buttonText
                                       : s.theme.buttonShadowOutside;
          field = colour;
        });
        break;
      }
      case 9: {
        // Another Keplet of an existing name: its frame goes into the first
        // one's image, over that one's controls.
        static constexpr const char* kNames[] = {"one", "Two", " bare "};
        // These spellings differ from Build's in case or outer spaces and still count as the same
        // names. Keplet names are trimmed, unlike control names.
        const char* name = kNames[Pick(std::size(kNames))];
        const std::int32_t x = Between(0, 600), y = Between(0, 400);
        const std::int32_t width = Between(40, 250), height = Between(20, 250);
        Both([&](System& s) { Open(s, name, x, y, x + width, y + height, "Again"); });
        break;
      }
      default:
        // An extra call outside a pass, often on a picture that has not changed since the last
        // one.
        Both([&](System& s) { DrawControls(s, k); });
        break;
    }
  }

  ::testing::AssertionResult SamePixels() {
    const auto& a = cached.system.keplets.Entries();
    const auto& b = plain.system.keplets.Entries();
    // Checked first, because the loop uses one table's size to index both.
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "tables differ";
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Compared for hidden Keplets too, where a wrong picture would not yet show on the screen.
      if (a[i].image->pixels != b[i].image->pixels)
        return ::testing::AssertionFailure() << "image " << i << " differs";
    }
    if (cached.platform.Screen()->pixels != plain.platform.Screen()->pixels)
      return ::testing::AssertionFailure() << "screens differ";
    return ::testing::AssertionSuccess();
  }

  // Declared before the two systems, so it is built first and destroyed after them.
  testing::ScratchFolder folder;
  testing::TestSystem cached;
  testing::TestSystem plain;
  // The fixed seed makes a failing step number turn up again in the next run.
  std::mt19937 random{20240611};
};

TEST_F(PictureShortcut, MatchesPaintingEveryTime) {
  // Compared once before the first step, so that a later difference can be blamed on a step and
  // not on the set-up.
  ASSERT_TRUE(SamePixels());
  for (int step = 0; step < 1500; ++step) {
    RandomStep();
    ASSERT_TRUE(SamePixels()) << "after step " << step;
  }
}

TEST_F(PictureShortcut, ClickAndReleaseRepaintTheButton) {
  // The kernel sets value itself on a press and on the release, and draws
  // the controls right then, between two compositions.
  const Control& b = cached.system.controls.Number(1);
  ASSERT_EQ(b.type, kButton);
  // The client area of "one" starts at (21, 42) and the button at (31, 52), so (36, 57) is five
  // pixels inside it. "over" starts at (61, 62) and is clear of the point. Control "o" covers it
  // as well, but the button has the lower number and is hit first.
  const std::int32_t x = 20 + 1 + 15, y = 30 + 12 + 15;
  Pass(x, y, 1);
  EXPECT_EQ(b.value, 1);
  EXPECT_TRUE(SamePixels());
  // A second pass with the button still held covers the time between press and release.
  Pass(x, y, 1);
  EXPECT_TRUE(SamePixels());
  Pass(x, y, 0);
  EXPECT_EQ(b.value, 0);
  EXPECT_TRUE(SamePixels());
}

TEST_F(ControlsTest, OtherKepletsControlsAreNotDrawn) {
  const std::uint32_t n = Make("b", kButton, bare);
  // Visible at 1 is enough for drawing; enabled stays 0. The control would therefore show if its
  // owner were not checked.
  Record(n).visible = 1;
  Record(n).width = 50;
  Record(n).height = 20;
  const Image before = ImageOf(keplet);
  DrawControls(system, keplet);
  EXPECT_TRUE(ImageOf(keplet).pixels == before.pixels);
  // Neither index is in the table. There is nothing to compare, the calls just have to return.
  DrawControls(system, -1);
  DrawControls(system, 99);
}

}  // namespace
}  // namespace keplets
