// Composition onto the screen, hit tests of Keplets, controls and caption
// strips, and dragging.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "keplet/compose.h"
#include "kernel/system.h"
#include "tests/support/desktop_system.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

// Checks where Keplet images land on the screen and in which stacking order, and which Keplet,
// control or caption strip a screen point finds. The fixture builds a system whose entry 0 is the
// Desktop; the tests open Keplets after it, paint their images in flat colours, compose them and
// read single pixels back. Hit tests use strict bounds, so a pixel on the left or top edge can be
// drawn without being hit. Dragging works through system.drag in two stages: CaptionAt fills it on
// a hit and DragStep then uses it, so a drag test needs the calls in that order.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr Colour kRed = 0xFFFF0000;
constexpr Colour kGreen = 0xFF00FF00;
constexpr Colour kBlue = 0xFF0000FF;
constexpr Colour kGrey = 0xFF808080;

class ComposeTest : public ::testing::Test {
 protected:
  std::int32_t Open(std::string name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2, std::string_view title = "Title") {
    return test.Open(std::move(name), x1, y1, x2, y2, title);
  }
  Keplet& Entry(std::int32_t index) { return system.keplets.Edit(index); }
  // Paints a whole image one colour, so that its copy on the screen is easy
  // to recognise.
  void Fill(Image& image, Colour colour) {
    DrawLine(image, 0, 0, image.width - 1, image.height - 1, colour, Shape::FilledBox);
  }
  void Fill(std::int32_t index, Colour colour) { Fill(*Entry(index).image, colour); }
  Image& Screen() { return *system.platform.Screen(); }
  Colour At(std::int32_t x, std::int32_t y) { return Screen().GetPixel(x, y); }
  std::uint32_t AddControl(std::int32_t keplet, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, std::int32_t enabled = 1) {
    // Type 3 is drawn as nothing, so pixels stay as the test paints them.
    CreateControl(system, keplet, 0, "control" + std::to_string(system.controls.Count() + 1), 3);
    const std::uint32_t number = system.controls.Count();
    Control& control = system.controls.Edit(number);
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
    control.enabled = enabled;
    return number;
  }

  testing::DesktopSystem test;
  System& system = test.system;
};

// --- Composition -----------------------------------------------------------

TEST_F(ComposeTest, WithOnlyTheDesktopNothingIsDrawnOrHit) {
  Fill(Screen(), kGrey);
  ComposeKeplets(system);
  for (std::int32_t y = 0; y < 600; y += 37)
    for (std::int32_t x = 0; x < 800; x += 41) ASSERT_EQ(At(x, y), kGrey);
  EXPECT_EQ(KepletAt(system, 5, 5), 0);
  EXPECT_EQ(ControlAt(system, 5, 5), 0);
  EXPECT_EQ(CaptionAt(system, 5, 5), 0);
  EXPECT_EQ(system.drag.dragging, 0);
}

TEST_F(ComposeTest, KepletIsCopiedWithItsTopLeftAtX1Y1) {
  const std::int32_t k = Open("win", 100, 50, 140, 80);
  Fill(Screen(), kGrey);
  Fill(k, kRed);
  Entry(k).image->SetPixel(0, 0, kBlue);
  // The last pixel of the 40 by 30 image lands on (100 + 39, 50 + 29) = (139, 79), so column 140
  // and row 80 stay grey.
  Entry(k).image->SetPixel(39, 29, kGreen);
  ComposeKeplets(system);
  EXPECT_EQ(At(100, 50), kBlue);
  EXPECT_EQ(At(139, 79), kGreen);
  EXPECT_EQ(At(120, 60), kRed);
  EXPECT_EQ(At(99, 50), kGrey);
  EXPECT_EQ(At(140, 79), kGrey);
  EXPECT_EQ(At(139, 80), kGrey);
}

TEST_F(ComposeTest, KepletPartlyOffTheScreenIsClipped) {
  const std::int32_t topLeft = Open("tl", -30, -20, 30, 20);
  const std::int32_t bottomRight = Open("br", 780, 590, 840, 630);
  Fill(topLeft, kRed);
  // With the corner at (-30, -20), screen pixel (0, 0) shows image pixel (30, 20): clipping has to
  // skip source pixels, not shift the picture.
  Entry(topLeft).image->SetPixel(30, 20, kBlue);
  Fill(bottomRight, kGreen);
  Entry(bottomRight).image->SetPixel(19, 9, kBlue);
  ComposeKeplets(system);
  EXPECT_EQ(At(0, 0), kBlue);
  EXPECT_EQ(At(29, 19), kRed);
  EXPECT_EQ(At(799, 599), kBlue);
  EXPECT_EQ(At(780, 590), kGreen);
}

TEST_F(ComposeTest, KepletsAreDrawnBottomFirst) {
  const std::int32_t lower = Open("lower", 100, 100, 200, 200);
  const std::int32_t upper = Open("upper", 150, 150, 250, 250);
  Fill(lower, kRed);
  Fill(upper, kGreen);
  ComposeKeplets(system);
  // A new Keplet goes under the older ones.
  EXPECT_EQ(At(175, 175), kRed);
  // Raises upper above lower, which shows at the next composition. (175, 175) lies in both
  // Keplets, (120, 120) in lower alone.
  ActivateKeplet(system, upper);
  ComposeKeplets(system);
  EXPECT_EQ(At(175, 175), kGreen);
  EXPECT_EQ(At(120, 120), kRed);
}

TEST_F(ComposeTest, StackedKepletsArePaintedOncePerPixel) {
  // 300 Keplets at one place, the first on top, then a redraw of the whole
  // screen: the topmost covers the rest, so one copy of it is all the
  // composition makes besides the Desktop's (every copy onto the screen
  // advances its change version). The plain twin copies every one.
  for (int i = 0; i < 300; ++i) Open("k" + std::to_string(i), 100, 100, 300, 250);
  Fill(1, kGreen);
  Fill(300, kRed);
  for (const bool once : {true, false}) {
    system.shortcuts.Set(Shortcuts::kPaintOnce, once);
    const std::uint64_t before = Screen().changes.version;
    RedrawDesktop(system);
    EXPECT_EQ(Screen().changes.version - before, once ? 2u : 301u);
    EXPECT_EQ(At(150, 150), kGreen);
  }
}

TEST_F(ComposeTest, HiddenKepletIsNotDrawn) {
  const std::int32_t k = Open("win", 100, 100, 200, 200);
  Fill(Screen(), kGrey);
  Fill(k, kRed);
  SetKepletProperty(system, k, "visible", "0");
  ComposeKeplets(system);
  EXPECT_EQ(At(150, 150), kGrey);
}

TEST_F(ComposeTest, RedrawDesktopPaintsTheDesktopThenTheKeplets) {
  const std::int32_t k = Open("win", 100, 100, 200, 200);
  Fill(Screen(), kGrey);
  // Index 0 is the Desktop. The screen was grey before, so blue at both corners proves that it was
  // painted.
  Fill(0, kBlue);
  Fill(k, kRed);
  RedrawDesktop(system);
  EXPECT_EQ(At(0, 0), kBlue);
  EXPECT_EQ(At(799, 599), kBlue);
  EXPECT_EQ(At(150, 150), kRed);
}

TEST_F(ComposeTest, SecondKepletOfANameShowsTheFirstOnesPixels) {
  const std::int32_t first = Open("twin", 0, 0, 50, 50);
  const std::int32_t second = Open("twin", 300, 300, 350, 350);
  Fill(first, kRed);
  // The two fills reach different images; if they shared one, the later green would show.
  // Composition takes the picture of the first entry with that name, and second supplies its
  // position.
  Fill(second, kGreen);
  ComposeKeplets(system);
  EXPECT_EQ(At(320, 320), kRed);
}

TEST_F(ComposeTest, KepletFarOffTheScreenDrawsNothing) {
  const std::int32_t k = Open("win", 0, 0, 100, 100);
  // Moved by hand, keeping the width of 100. Screen column 0 would match image column 0 - kMin =
  // 2147483648, one more than the type holds, so the clipping must not wrap.
  Entry(k).x1 = kMin;
  Entry(k).x2 = kMin + 100;
  Fill(Screen(), kGrey);
  ComposeKeplets(system);
  EXPECT_EQ(At(0, 0), kGrey);
}

// --- KepletAt ---------------------------------------------------------------

TEST_F(ComposeTest, KepletAtUsesStrictBounds) {
  const std::int32_t k = Open("win", 100, 50, 200, 150);
  struct Case {
    std::int32_t x, y, expected;
  };
  // Both edges are excluded: columns 101 to 199 and rows 51 to 149 hit, although the composition
  // also draws column 100 and row 50.
  for (const Case& c : {Case{100, 100, 0}, Case{150, 50, 0}, Case{101, 51, k}, Case{199, 149, k},
                        Case{200, 100, 0}, Case{150, 150, 0}, Case{150, 100, k}}) {
    EXPECT_EQ(KepletAt(system, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
}

TEST_F(ComposeTest, KepletAtFindsTheTopmostVisibleKeplet) {
  const std::int32_t lower = Open("lower", 100, 100, 200, 200);
  const std::int32_t upper = Open("upper", 150, 150, 250, 250);
  EXPECT_EQ(KepletAt(system, 175, 175), lower);  // the older one is on top
  ActivateKeplet(system, upper);
  EXPECT_EQ(KepletAt(system, 175, 175), upper);
  // A hidden Keplet is passed over, so (175, 175) falls through to lower, while (225, 225) lies
  // outside lower and finds nothing.
  SetKepletProperty(system, upper, "visible", "false");
  EXPECT_EQ(KepletAt(system, 175, 175), lower);
  EXPECT_EQ(KepletAt(system, 225, 225), 0);
}

// --- ControlAt --------------------------------------------------------------

TEST_F(ComposeTest, ControlAtCountsFromTheClientOrigin) {
  struct Case {
    const char* title;
    std::int32_t x1;
    std::int32_t originY;
  };
  for (const Case& c : {Case{"____NOTITLE____", 100, 1}, Case{"Caption", 400, 12}}) {
    SCOPED_TRACE(c.title);
    // The two Keplets span columns 100 to 300 and 400 to 600, so the first one's control cannot
    // answer for the second.
    const std::int32_t k = Open(c.title, c.x1, 200, c.x1 + 200, 400, c.title);
    const std::uint32_t control = AddControl(k, 0, 0, 20, 10);
    // The client area starts one column right of x1, and one row below y1 without a caption bar or
    // twelve with one. The second case thus has its origin at (401, 212).
    const std::int32_t left = c.x1 + 1;
    const std::int32_t top = 200 + c.originY;
    EXPECT_EQ(ControlAt(system, left, top + 5), 0);
    EXPECT_EQ(ControlAt(system, left + 1, top + 1), std::int32_t(control));
    EXPECT_EQ(ControlAt(system, left + 19, top + 9), std::int32_t(control));
    EXPECT_EQ(ControlAt(system, left + 20, top + 5), 0);
    EXPECT_EQ(ControlAt(system, left + 10, top), 0);
    EXPECT_EQ(ControlAt(system, left + 10, top + 10), 0);
  }
}

TEST_F(ComposeTest, ControlAtNeedsEnabledOneAndAVisibleKeplet) {
  const std::int32_t k = Open("win", 0, 0, 200, 200, "____NOTITLE____");
  const std::uint32_t disabled = AddControl(k, 0, 0, 50, 50, 2);
  const std::uint32_t enabled = AddControl(k, 0, 0, 50, 50, 1);
  // The control's own visible field is not consulted.
  system.controls.Edit(enabled).visible = 0;
  EXPECT_EQ(ControlAt(system, 10, 10), std::int32_t(enabled));
  system.controls.Edit(disabled).enabled = 1;
  EXPECT_EQ(ControlAt(system, 10, 10), std::int32_t(disabled));  // the lower number first
  SetKepletProperty(system, k, "visible", "0");
  EXPECT_EQ(ControlAt(system, 10, 10), 0);
}

TEST_F(ComposeTest, ControlAtFindsControlsBeyondTheirKepletInZOrder) {
  const std::int32_t lower = Open("lower", 0, 0, 100, 100, "____NOTITLE____");
  const std::int32_t upper = Open("upper", 300, 0, 400, 100, "____NOTITLE____");
  // The lower Keplet's control reaches out under the upper Keplet.
  const std::uint32_t reaching = AddControl(lower, 250, 0, 200, 50);
  EXPECT_EQ(ControlAt(system, 350, 20), std::int32_t(reaching));
  const std::uint32_t own = AddControl(upper, 0, 0, 99, 50);
  EXPECT_EQ(ControlAt(system, 350, 20), std::int32_t(reaching));  // lower is above upper
  ActivateKeplet(system, upper);
  EXPECT_EQ(ControlAt(system, 350, 20), std::int32_t(own));
  // Controls of the Desktop are never hit.
  AddControl(0, 0, 0, 1000, 1000);
  EXPECT_EQ(ControlAt(system, 700, 500), 0);
}

TEST_F(ComposeTest, ControlAtDoesNotOverflowAtTheEdgesOfTheRange) {
  const std::int32_t k = Open("win", 100, 100, 300, 300, "____NOTITLE____");
  const std::uint32_t wide = AddControl(k, 0, 0, kMax, 50);
  EXPECT_EQ(ControlAt(system, kMax, 120), std::int32_t(wide));
  EXPECT_EQ(ControlAt(system, 101, 120), 0);
  system.controls.Edit(wide).enabled = 0;

  // A Keplet dragged far to the left: its control lies near the lowest x.
  Entry(k).x1 = kMin + 5;
  Entry(k).x2 = kMin + 205;
  const std::uint32_t far = AddControl(k, -10, 0, 20, 50);
  EXPECT_EQ(ControlAt(system, kMin, 120), std::int32_t(far));
  EXPECT_EQ(ControlAt(system, kMin + 16, 120), 0);
  EXPECT_EQ(ControlAt(system, kMax - 2, 120), 0);
}

// --- CaptionAt and dragging -------------------------------------------------

TEST_F(ComposeTest, CaptionStripIsTheRowsBetweenTheTopAndTheBarsLastRow) {
  const std::int32_t k = Open("win", 100, 50, 200, 150);
  struct Case {
    std::int32_t x, y, expected;
  };
  for (const Case& c : {Case{150, 50, 0}, Case{150, 51, k}, Case{150, 61, k}, Case{150, 62, 0},
                        Case{100, 55, 0}, Case{101, 55, k}, Case{199, 55, k}, Case{200, 55, 0}}) {
    // A hit writes to system.drag, so each point starts from a fresh state; otherwise a miss could
    // still show the dragging flag of an earlier hit.
    system.drag = DragState{};
    EXPECT_EQ(CaptionAt(system, c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(system.drag.dragging, c.expected != 0 ? 1 : 0);
  }
}

TEST_F(ComposeTest, CaptionAtStartsADragWithTheGrabOffsets) {
  // Takes index 1, so that win gets 2 and draggedKeplet cannot be confused with the flag value 1.
  Open("first", 0, 300, 50, 350);
  const std::int32_t k = Open("win", 100, 50, 200, 150);
  EXPECT_EQ(CaptionAt(system, 130, 55), k);
  EXPECT_EQ(system.drag.dragging, 1);
  EXPECT_EQ(system.drag.draggedKeplet, k);
  EXPECT_EQ(system.drag.grabOffsetX, 30);
  EXPECT_EQ(system.drag.grabOffsetY, 5);
}

TEST_F(ComposeTest, LowerIndexDecidesOverlappingCaptionStrips) {
  const std::int32_t first = Open("first", 100, 50, 200, 150);
  const std::int32_t second = Open("second", 150, 52, 250, 152);
  // Raising second changes nothing here: caption strips are searched by index, not by stacking
  // order as in KepletAt. Its strip covers rows 53 to 63 and first's 51 to 61, so row 55 is in
  // both.
  ActivateKeplet(system, second);
  EXPECT_EQ(CaptionAt(system, 175, 55), first);
  EXPECT_EQ(system.drag.draggedKeplet, first);

  // A first Keplet without caption bar in the way: no drag at all.
  system.drag = DragState{};
  // The search ends at the first Keplet whose strip area holds the point, even when that Keplet
  // has no bar, so second is not reached.
  Entry(first).hasCaption = 0;
  EXPECT_EQ(CaptionAt(system, 175, 55), 0);
  EXPECT_EQ(system.drag.dragging, 0);
}

TEST_F(ComposeTest, HiddenKepletsCaptionStillStartsADrag) {
  const std::int32_t k = Open("win", 100, 50, 200, 150);
  // Unlike KepletAt and ControlAt, CaptionAt does not look at visible.
  SetKepletProperty(system, k, "visible", "0");
  EXPECT_EQ(CaptionAt(system, 150, 55), k);
  EXPECT_EQ(system.drag.dragging, 1);
}

TEST_F(ComposeTest, DragMovesTheKepletWholeAndEndsOnRelease) {
  const std::int32_t k = Open("win", 100, 50, 200, 150);
  ASSERT_EQ(CaptionAt(system, 130, 55), k);
  system.kernel.redraw = 0;
  // The new corner is the pointer minus the grab offsets, 20 - 30 = -10 and 5 - 5 = 0; x2 and y2
  // shift equally, keeping the size.
  DragStep(system, 20, 5, true);
  EXPECT_EQ(Entry(k).x1, -10);
  EXPECT_EQ(Entry(k).y1, 0);
  EXPECT_EQ(Entry(k).x2, 90);
  EXPECT_EQ(Entry(k).y2, 100);
  EXPECT_EQ(system.kernel.redraw, 1);
  EXPECT_EQ(system.drag.dragging, 1);

  // Cleared again so that the 1 below has to come from the release. The release ends the drag
  // without moving the Keplet to (400, 400), and the index and offsets stay in place.
  system.kernel.redraw = 0;
  DragStep(system, 400, 400, false);
  EXPECT_EQ(system.drag.dragging, 0);
  EXPECT_EQ(Entry(k).x1, -10);
  EXPECT_EQ(system.kernel.redraw, 1);
  EXPECT_EQ(system.drag.draggedKeplet, k);
  EXPECT_EQ(system.drag.grabOffsetX, 30);
}

TEST_F(ComposeTest, DragStopsAtTheEndsOfTheCoordinateRange) {
  const std::int32_t k = Open("win", 100, 50, 200, 150);
  ASSERT_EQ(CaptionAt(system, 130, 55), k);
  // kMin - 30 and kMin + 2 - 5 both fall below the range, so the corner stops at kMin and the far
  // corner stays 100 further on.
  DragStep(system, kMin, kMin + 2, true);
  EXPECT_EQ(Entry(k).x1, kMin);
  EXPECT_EQ(Entry(k).x2, kMin + 100);
  EXPECT_EQ(Entry(k).y1, kMin);
  EXPECT_EQ(Entry(k).y2, kMin + 100);
  // Here the far corner is the limit: kMax - 30 + 100 is out of range, so x2 stops at kMax and x1
  // is set back by the width.
  DragStep(system, kMax, kMax, true);
  EXPECT_EQ(Entry(k).x2, kMax);
  EXPECT_EQ(Entry(k).x1, kMax - 100);
  EXPECT_EQ(Entry(k).y2, kMax);
  ComposeKeplets(system);  // nothing of it is on the screen
}

}  // namespace
}  // namespace keplets
