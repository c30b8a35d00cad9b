// The Keplet table: names, creation, the z-order list, visibility and the
// image memory count.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "keplet/keplets.h"
#include "kernel/system.h"
#include "tests/support/desktop_system.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

constexpr Colour kBlack = 0xFF000000;

class KepletTableTest : public ::testing::Test {
 protected:
  KepletTableTest() {
    for (const char* name :
         {"System.OS.Display.Windows.Active", "System.OS.Display.Windows.Active.Name"}) {
      std::string type = "string";
      system.variables.DefineVariable(name, type, "unset");
    }
  }

  std::int32_t Open(std::string name, std::string_view title = "Title", std::int32_t x1 = 10,
                    std::int32_t y1 = 10) {
    return test.Open(std::move(name), x1, y1, x1 + 100, y1 + 80, title);
  }
  const Keplet& Entry(std::int32_t index) { return system.keplets.At(index); }
  std::string Var(const char* name) {
    std::string n = name;
    return system.variables.GetVariable(n);
  }

  testing::DesktopSystem test;
  System& system = test.system;
};

TEST_F(KepletTableTest, DesktopIsPlainEntryZero) {
  const Keplet& desktop = Entry(0);
  EXPECT_EQ(desktop.name, "desktop");
  EXPECT_EQ(desktop.visible, 1);
  EXPECT_EQ(desktop.hasCaption, 0);
  EXPECT_EQ(desktop.x2, 0);
  EXPECT_EQ(desktop.y2, 0);
  ASSERT_NE(desktop.image, nullptr);
  EXPECT_EQ(desktop.image->width, 1280);
  EXPECT_EQ(desktop.image->height, 1024);
  EXPECT_EQ(desktop.image->GetPixel(640, 512), kBlack);
  EXPECT_EQ(system.keplets.ZOrder(), std::vector<std::int32_t>{0});
}

// Creation and both lookups normalise the caller's string in place, so a string passed in may come
// back changed.
TEST_F(KepletTableTest, NamesAreTrimmedLowerCasedAndWrittenBack) {
  std::string created = "  My Notes ";
  CreateKeplet(system, 0, 0, 50, 40, created, "Notes");
  EXPECT_EQ(created, "my notes");
  EXPECT_EQ(Entry(1).name, "my notes");

  std::string asked = " MY NOTES";
  EXPECT_EQ(FindKeplet(system, asked), 1);
  EXPECT_EQ(asked, "my notes");
  std::string imageName = "My Notes  ";
  EXPECT_EQ(FindImageDC(system, imageName), Entry(1).image.get());
  EXPECT_EQ(imageName, "my notes");

  // Only spaces are blanks, and only A to Z change case.
  std::string tabbed = "\tmy notes";
  // The tab stays, so the name is unknown. The 0 is the answer for an unknown name and is also the
  // Desktop's index.
  EXPECT_EQ(FindKeplet(system, tabbed), 0);
  std::string accented = "\xC9T\xC9";
  NormaliseKepletName(accented);
  EXPECT_EQ(accented, "\xC9t\xC9");
}

TEST_F(KepletTableTest, UnknownNameGivesDesktopIndexAndNoImage) {
  Open("one");
  std::string name = "Two";
  EXPECT_EQ(FindKeplet(system, name), 0);
  name = "Two";
  EXPECT_EQ(FindImageDC(system, name), nullptr);
  EXPECT_EQ(ImageDCForDrawing(system, name), nullptr);
}

// The hand-out for drawing gives the image of the first entry of the name;
// what drawing writes into it the image records, and only what it writes.
TEST_F(KepletTableTest, DrawingThroughTheHandOutIsRecordedInTheImage) {
  const std::int32_t one = Open("one");
  Image& image = *Entry(one).image;
  image.changes.area = PixelRect{};
  const std::uint64_t version = image.changes.version;
  std::string name = "One ";
  EXPECT_EQ(ImageDCForDrawing(system, name), &image);
  EXPECT_EQ(name, "one");
  system.platform.DrawLine(ImageDCForDrawing(system, name), 5, 500, 9, 900, 0xFFFF0000,
                           Shape::Line);
  EXPECT_EQ(image.changes.version, version) << "a line beside the image writes nothing";
  system.platform.DrawLine(ImageDCForDrawing(system, name), 5, 6, 9, 3, 0xFFFF0000,
                           Shape::FilledBox);
  EXPECT_EQ(image.changes.version, version + 1);
  EXPECT_EQ(image.changes.area, (PixelRect{5, 3, 10, 7}));
}

// The marker counts only in this exact spelling: in lower case it is an ordinary title. An empty
// title still gets a bar, so hasCaption cannot be worked out from the stored title.
TEST_F(KepletTableTest, TitleDecidesTheCaptionBar) {
  struct Case {
    const char* title;
    const char* storedTitle;
    std::uint8_t hasCaption;
  };
  int n = 0;
  for (const Case& c :
       {Case{"____NOTITLE____", "", 0}, Case{"____notitle____", "____notitle____", 1},
        Case{"", "", 1}, Case{"Hello", "Hello", 1}}) {
    SCOPED_TRACE(c.title);
    // The names must differ, because a second Keplet of a name would have its frame drawn into the
    // first one's image.
    const std::int32_t k = Open("k" + std::to_string(++n), c.title);
    EXPECT_EQ(Entry(k).title, c.storedTitle);
    EXPECT_EQ(Entry(k).hasCaption, c.hasCaption);
    // Below the caption bar a Keplet with a bar shows its face; one without
    // is filled with the bar colour all over.
    const Colour expected = c.hasCaption ? system.theme.kepletFace : system.theme.kepletCaptionBar;
    EXPECT_EQ(Entry(k).image->GetPixel(50, 40), expected);
  }
}

TEST_F(KepletTableTest, NewKepletGoesToTheBottomAndShowsAtOnce) {
  const std::int32_t first = Open("first", "First", 10, 10);
  const std::int32_t second = Open("second", "Second", 50, 50);
  EXPECT_EQ(system.keplets.ZOrder(), (std::vector<std::int32_t>{0, first, second}));
  const Image& screen = *system.platform.Screen();
  // The second lies under the first where they overlap.
  EXPECT_EQ(screen.GetPixel(100, 80), Entry(first).image->GetPixel(90, 70));
  EXPECT_EQ(screen.GetPixel(140, 120), Entry(second).image->GetPixel(90, 70));
  EXPECT_NE(Entry(first).image->GetPixel(90, 70), kBlack);
}

// Names need not be unique. Creation draws the frame through a lookup by name, which stops at the
// first match, so the second frame lands in the first image.
TEST_F(KepletTableTest, SecondKepletOfANameIsNeverReachedByName) {
  const std::int32_t first = Open("twin", "____NOTITLE____");
  // Wipe the first image so that the second frame can be seen arriving.
  DrawLine(*Entry(first).image, 0, 0, 99, 79, kBlack, Shape::FilledBox);
  const std::int32_t second = Open(" TWIN", "Titled");
  EXPECT_NE(first, second);
  std::string name = "twin";
  EXPECT_EQ(FindKeplet(system, name), first);
  EXPECT_EQ(FindImageDC(system, name), Entry(first).image.get());
  // The frame went into the first entry's image; the second's stays black.
  EXPECT_EQ(Entry(first).image->GetPixel(50, 40), system.theme.kepletFace);
  const Image& own = *Entry(second).image;
  for (std::int32_t y = 0; y < own.height; ++y)
    for (std::int32_t x = 0; x < own.width; ++x) ASSERT_EQ(own.GetPixel(x, y), kBlack);
}

TEST_F(KepletTableTest, ActivateMovesTheKepletToTheTopAndPublishesIt) {
  std::vector<std::int32_t> k;
  for (const char* name : {"a", "b", "k", "d", "e"}) k.push_back(Open(name, name));
  ASSERT_EQ(system.keplets.ZOrder(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));

  ActivateKeplet(system, k[2]);
  EXPECT_EQ(system.keplets.ZOrder(), (std::vector<std::int32_t>{0, 3, 1, 2, 4, 5}));
  EXPECT_EQ(Var("System.OS.Display.Windows.Active"), "3");
  EXPECT_EQ(Var("System.OS.Display.Windows.Active.Name"), "k");

  ActivateKeplet(system, k[4]);
  EXPECT_EQ(system.keplets.ZOrder(), (std::vector<std::int32_t>{0, 5, 3, 1, 2, 4}));

  // The topmost again: no position moves, the variables are written again.
  std::string active = "System.OS.Display.Windows.Active";
  system.variables.SetVariable(active, "stale");
  ActivateKeplet(system, k[4]);
  EXPECT_EQ(system.keplets.ZOrder(), (std::vector<std::int32_t>{0, 5, 3, 1, 2, 4}));
  EXPECT_EQ(Var("System.OS.Display.Windows.Active"), "5");
  EXPECT_EQ(system.kernel.redraw, 0);
}

TEST_F(KepletTableTest, ActivatingAKepletWithoutTitlePublishesAnEmptyName) {
  Open("plain", "____NOTITLE____");
  // The Name variable receives the title, not the table name "plain"; the title marker is stored
  // as an empty string.
  ActivateKeplet(system, 1);
  EXPECT_EQ(Var("System.OS.Display.Windows.Active.Name"), "");
}

TEST_F(KepletTableTest, ActivateIgnoresIndicesWithoutAPosition) {
  Open("a");
  Open("b");
  for (const std::int32_t index : {0, -1, 3, std::numeric_limits<std::int32_t>::max()}) {
    ActivateKeplet(system, index);
    EXPECT_EQ(system.keplets.ZOrder(), (std::vector<std::int32_t>{0, 1, 2}));
  }
  EXPECT_EQ(Var("System.OS.Display.Windows.Active"), "unset");
}

// The property name and "false" are compared without regard to case, but nothing is trimmed, so "
// 0" leaves the Keplet visible.
TEST_F(KepletTableTest, VisibleIsOffOnlyForZeroOrFalse) {
  const std::int32_t k = Open("win");
  struct Case {
    const char* value;
    std::uint8_t visible;
  };
  for (const Case& c : {Case{"0", 0}, Case{"1", 1}, Case{"false", 0}, Case{"", 1}, Case{"FaLsE", 0},
                        Case{"no", 1}, Case{" 0", 1}, Case{"0 ", 1}, Case{"00", 1}}) {
    SCOPED_TRACE(c.value);
    // Reset for each case: a redraw is asked for even when the flag keeps its value, as from "no"
    // to " 0".
    system.kernel.redraw = 0;
    SetKepletProperty(system, k, "ViSiBlE", c.value);
    EXPECT_EQ(Entry(k).visible, c.visible);
    EXPECT_EQ(system.kernel.redraw, 1);
  }
}

TEST_F(KepletTableTest, OtherPropertiesAreIgnored) {
  const std::int32_t k = Open("win");
  for (const char* property : {"visible ", "title", ""}) {
    SetKepletProperty(system, k, property, "0");
    EXPECT_EQ(Entry(k).visible, 1);
    EXPECT_EQ(system.kernel.redraw, 0);
  }
  // The Desktop's own flag can be set; nothing reads it.
  SetKepletProperty(system, 0, "visible", "0");
  EXPECT_EQ(Entry(0).visible, 0);
  EXPECT_EQ(system.kernel.redraw, 1);
}

TEST_F(KepletTableTest, ImageMemoryCountsEveryImage) {
  // 32 bytes for the image plus 1024 rows of 1280 x 4 = 5120 bytes; 5120 is a multiple of 16 and
  // needs no padding. The ull keeps the product in 64 bits.
  const std::uint64_t desktop = 32 + 1024ull * 1280 * 4;
  EXPECT_EQ(ImageMemoryTotal(system), desktop);
  std::string name = "odd";
  CreateKeplet(system, 0, 0, 33, 7, name, "");  // 132 bytes a row, padded to 144
  EXPECT_EQ(ImageMemoryTotal(system), desktop + 32 + 7 * 144);
  system.keplets.Add("none");  // an entry without an image adds nothing
  EXPECT_EQ(ImageMemoryTotal(system), desktop + 32 + 7 * 144);
}

// Every case in a system of its own: after a panic the screen is in text
// mode, where no image can be made at all.
TEST(KepletTablePanic, AnImageThatCannotBeMadeStopsTheSystem) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t x1, y1, x2, y2;
  };
  testing::ScratchFolder folder;
  for (const Case& c : {Case{10, 10, 10, 50}, Case{10, 10, 50, 9}, Case{kMin, 0, kMax, 10},
                        Case{0, kMax, 10, kMin}, Case{kMax, 0, kMin, 10}}) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
    testing::DesktopSystem test;
    testing::CapturedConsole console(test.platform);
    std::string name = "broken";
    try {
      CreateKeplet(test.system, c.x1, c.y1, c.x2, c.y2, name, "Broken");
      ADD_FAILURE() << "no panic";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.code, 0);
    }
    EXPECT_NE(console.Text().find("Reason: Unable to create an image DC!"), std::string::npos);
    EXPECT_EQ(test.system.keplets.HighestIndex(), 1);
  }
}

}  // namespace
}  // namespace keplets
