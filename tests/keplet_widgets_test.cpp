/*
 * Draws widgets and text boxes into small blank images and checks the pixels that come out.
 * DistinctTheme gives each colour role a colour of its own, so a pixel tells which part of a
 * widget painted it. Text is checked by keeping just the text colours of the result and comparing
 * them with the same strings drawn by DrawText at worked-out places. Tables of cases feed the
 * parameterised tests for text wrapping, the scroll bar thumb and the progress fill. No image is
 * shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "keplet/widgets.h"

namespace keplets {
namespace {

constexpr Colour kBackground = 0xFF000000;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// One colour per role, so that every pixel tells which role painted it.
Theme DistinctTheme() {
  Theme theme;
  // The values just have to differ from one another and from kBackground; a repeated one would let
  // a test pass on the wrong role.
  theme.kepletFace = 0xFF100001;
  theme.kepletText = 0xFF100002;
  theme.kepletHighlight = 0xFF100003;
  theme.kepletShadow = 0xFF100004;
  theme.kepletCaptionBar = 0xFF100005;
  theme.kepletCaptionText = 0xFF100006;
  theme.buttonFace = 0xFF100007;
  theme.buttonHighlightInside = 0xFF100008;
  theme.buttonShadowInside = 0xFF100009;
  theme.buttonHighlightOutside = 0xFF10000A;
  theme.buttonShadowOutside = 0xFF10000B;
  theme.buttonText = 0xFF10000C;
  theme.buttonTextDisabled = 0xFF10000D;
  theme.buttonTextDisabledShadow = 0xFF10000E;
  theme.progressTrack = 0xFF10000F;
  theme.progressFill = 0xFF100010;
  return theme;
}

Image Blank(std::int32_t width, std::int32_t height, Colour fill = kBackground) {
  Image image;
  EXPECT_TRUE(InitImage(image, width, height, 4, fill));
  return image;
}

// The image with every pixel outside the given colours turned to background.
Image OnlyColours(const Image& image, const std::vector<Colour>& keep) {
  // The copy is changed while the colours are read from the untouched original. Pixels outside the
  // list become kBackground, which is also what Blank fills with by default, so the result can be
  // compared with texts drawn on a blank image.
  Image result = image;
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      bool kept = false;
      for (Colour c : keep) kept = kept || image.GetPixel(x, y) == c;
      if (!kept) result.SetPixel(x, y, kBackground);
    }
  }
  return result;
}

::testing::AssertionResult SameImage(const Image& actual, const Image& expected) {
  // Sizes are compared first, since the loops below take their bounds from actual and would read
  // outside a smaller expected.
  if (actual.width != expected.width || actual.height != expected.height) {
    return ::testing::AssertionFailure() << "sizes differ";
  }
  int differences = 0;
  std::string first;
  for (std::int32_t y = 0; y < actual.height; ++y) {
    for (std::int32_t x = 0; x < actual.width; ++x) {
      if (actual.GetPixel(x, y) == expected.GetPixel(x, y)) continue;
      if (differences++ == 0) {
        first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " pixels differ, " << first;
}

int CountColour(const Image& image, Colour colour) {
  int count = 0;
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) count += image.GetPixel(x, y) == colour;
  }
  return count;
}

// One string as it is handed to DrawText: x is the left edge of its first character cell and y its
// top row. A character takes 8 columns, so a string of n characters centred on column c starts at
// c - 4 x n.
struct Placed {
  std::int32_t x;
  std::int32_t y;
  std::string text;
  Colour colour;
};

// What a set of texts drawn in this order looks like on an empty image; the
// widget's pixels of those colours must match it exactly.
Image TextsAlone(const Image& like, const std::vector<Placed>& texts) {
  Image image = Blank(like.width, like.height);
  for (const Placed& t : texts) DrawText(image, t.x, t.y, t.text, t.colour);
  return image;
}

::testing::AssertionResult TextsAre(const Image& actual, const std::vector<Placed>& texts) {
  // The colours to look for come from the list itself, so a stray pixel in another text colour
  // goes unnoticed; tests that need a colour to be absent ask CountColour. An empty list would
  // compare two blank images and succeed.
  std::vector<Colour> colours;
  for (const Placed& t : texts) colours.push_back(t.colour);
  return SameImage(OnlyColours(actual, colours), TextsAlone(actual, texts));
}

TEST(RoundHalfEvenTest, RoundsToNearestWithHalvesToEven) {
  struct Case {
    double value;
    std::int32_t rounded;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Exact halves go to the even neighbour: 4.5 gives 4 and 5.5 gives 6. 0.49999999999999994 is the
  // largest double below 0.5; adding 0.5 and cutting off the fraction would turn it into 1. Values
  // beyond the 32-bit range stop at its ends and NaN gives 0, because a plain conversion of those
  // to an integer is undefined.
  const Case cases[] = {{5.5, 6},     {4.5, 4},      {10.5, 10},          {0.5, 0},
                        {1.5, 2},     {-0.5, 0},     {-1.5, -2},          {-2.5, -2},
                        {2.4, 2},     {2.6, 3},      {-2.6, -3},          {0.49999999999999994, 0},
                        {7.0, 7},     {1e300, kMax}, {-1e300, kMin},      {inf, kMax},
                        {-inf, kMin}, {nan, 0},      {2147483647.5, kMax}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

class WidgetsTest : public ::testing::Test {
 protected:
  Theme theme = DistinctTheme();
};

// Both corners belong to the box, here columns 2 to 12 and rows 2 to 10. The light lines stop one
// pixel short, so the top right and bottom left corners take the shade colour. Sunken swaps light
// and shade in both rings and leaves the face as it is.
TEST_F(WidgetsTest, BevelRingsAndTheirSunkenExchange) {
  Image raised = Blank(20, 16);
  Image sunken = Blank(20, 16);
  Image otherFlag = Blank(20, 16);
  DrawBevel(theme, raised, 2, 2, 12, 10, 0);
  DrawBevel(theme, sunken, 2, 2, 12, 10, 1);
  DrawBevel(theme, otherFlag, 2, 2, 12, 10, 2);
  const Theme& t = theme;
  struct Case {
    std::int32_t x, y;
    Colour raised, sunken;
  };
  const Case cases[] = {
      // outer ring: top and left light, bottom and right shade (corners included)
      {2, 2, t.buttonHighlightOutside, t.buttonShadowOutside},
      {7, 2, t.buttonHighlightOutside, t.buttonShadowOutside},
      {11, 2, t.buttonHighlightOutside, t.buttonShadowOutside},
      {12, 2, t.buttonShadowOutside, t.buttonHighlightOutside},
      {2, 6, t.buttonHighlightOutside, t.buttonShadowOutside},
      {2, 9, t.buttonHighlightOutside, t.buttonShadowOutside},
      {2, 10, t.buttonShadowOutside, t.buttonHighlightOutside},
      {7, 10, t.buttonShadowOutside, t.buttonHighlightOutside},
      {12, 6, t.buttonShadowOutside, t.buttonHighlightOutside},
      {12, 10, t.buttonShadowOutside, t.buttonHighlightOutside},
      // inner ring
      {3, 3, t.buttonHighlightInside, t.buttonShadowInside},
      {10, 3, t.buttonHighlightInside, t.buttonShadowInside},
      {11, 3, t.buttonShadowInside, t.buttonHighlightInside},
      {3, 8, t.buttonHighlightInside, t.buttonShadowInside},
      {3, 9, t.buttonShadowInside, t.buttonHighlightInside},
      {7, 9, t.buttonShadowInside, t.buttonHighlightInside},
      {11, 6, t.buttonShadowInside, t.buttonHighlightInside},
      // face, and nothing outside
      {4, 4, t.buttonFace, t.buttonFace},
      {10, 8, t.buttonFace, t.buttonFace},
      {1, 1, kBackground, kBackground},
      {13, 11, kBackground, kBackground},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raised.GetPixel(c.x, c.y), c.raised) << "raised at " << c.x << ", " << c.y;
    EXPECT_EQ(sunken.GetPixel(c.x, c.y), c.sunken) << "sunken at " << c.x << ", " << c.y;
  }
  EXPECT_TRUE(SameImage(otherFlag, raised)) << "only 1 counts as sunken";
}

// With corners (0, 0) and (99, 59) the bar fills rows 1 to 12 and the face begins at row 13. The
// close box runs from x2 - 12 to x2 - 1, columns 87 to 98, and the title is centred in the bar to
// the left of it, not in the whole width.
TEST_F(WidgetsTest, KepletFrameWithCaptionBarTitleAndDisabledCloseBox) {
  Image image = Blank(100, 60);
  DrawKepletFrame(theme, image, 0, 0, 99, 59, "Hello", 1);
  struct Case {
    std::int32_t x, y;
    Colour colour;
  };
  const Case cases[] = {
      {0, 0, theme.kepletHighlight},
      {98, 0, theme.kepletHighlight},
      {0, 58, theme.kepletHighlight},
      {99, 0, theme.kepletShadow},
      {99, 30, theme.kepletShadow},
      {0, 59, theme.kepletShadow},
      {50, 59, theme.kepletShadow},
      {99, 59, theme.kepletShadow},
      {1, 1, theme.kepletCaptionBar},
      {50, 1, theme.kepletCaptionBar},
      {1, 12, theme.kepletCaptionBar},
      {98, 12, theme.kepletCaptionBar},
      {1, 13, theme.kepletFace},
      {98, 58, theme.kepletFace},
      // close box (87, 1)-(98, 11), raised
      {87, 1, theme.buttonHighlightOutside},
      {98, 11, theme.buttonShadowOutside},
      {88, 2, theme.buttonHighlightInside},
      {88, 10, theme.buttonShadowInside},
  };
  for (const Case& c : cases) EXPECT_EQ(image.GetPixel(c.x, c.y), c.colour) << c.x << ", " << c.y;

  // Title box (1, 1)-(87, 12): W = 86, half-width 43, half-height round(5.5) = 6.
  EXPECT_TRUE(TextsAre(image, {{24, 3, "Hello", theme.kepletCaptionText}}));
  // "X" in box (87, 1)-(98, 11): half-width round(5.5) = 6, half-height 5.
  EXPECT_TRUE(TextsAre(image, {{90, 3, "X", theme.buttonTextDisabledShadow},
                               {89, 2, "X", theme.buttonTextDisabled}}));
}

TEST_F(WidgetsTest, KepletTitleIsCutToTheCaptionBoxWidth) {
  // Image width 100: the title box is 86 wide, (86 - 4) / 8 = 10.25 -> 10 characters.
  Image image = Blank(100, 30);
  DrawKepletFrame(theme, image, 0, 0, 99, 29, "ABCDEFGHIJKLMNOP", 1);
  EXPECT_TRUE(TextsAre(image, {{4, 3, "ABCDEFGHIJ", theme.kepletCaptionText}}));
}

TEST_F(WidgetsTest, KepletFrameWithoutCaptionIsAPlainPanel) {
  Image image = Blank(100, 60);
  // Without a caption the title is ignored and the inside takes the caption bar colour, not the
  // face colour.
  DrawKepletFrame(theme, image, 0, 0, 99, 59, "Hello", 0);
  Image expected = Blank(100, 60);
  DrawLine(expected, 1, 1, 98, 58, theme.kepletCaptionBar, Shape::FilledBox);
  // The shadow goes round the whole box first; the highlight lines then cover the top and left but
  // end at 98 and 58, so the corners (99, 0) and (0, 59) stay in shadow.
  DrawLine(expected, 0, 0, 99, 59, theme.kepletShadow, Shape::Box);
  DrawLine(expected, 0, 0, 98, 0, theme.kepletHighlight, Shape::Line);
  DrawLine(expected, 0, 0, 0, 58, theme.kepletHighlight, Shape::Line);
  EXPECT_TRUE(SameImage(image, expected));
}

TEST_F(WidgetsTest, ButtonCaptionWrapsIntoCentredLines) {
  // W = 50: a line holds round(44 / 8) = 6 characters; half-height 15, so
  // three lines start at y1 + 15 - 11 and lie 8 rows apart.
  Image image = Blank(80, 60);
  // The last three arguments are pressed, enabled and the text mode; mode 0 breaks the caption
  // into lines. The centre is 10 + 25 = 35, so "ABCDE" starts at 35 - 20 = 15 and "FGH" at 35 - 12
  // = 23. The blanks at the breaks are not drawn and do not count for the centring.
  DrawButton(theme, image, 10, 10, 60, 40, "ABCDE FGH IJKLM", 0, 1, 0);
  EXPECT_TRUE(TextsAre(image, {{15, 14, "ABCDE", theme.buttonText},
                               {23, 22, "FGH", theme.buttonText},
                               {15, 30, "IJKLM", theme.buttonText}}));
  EXPECT_EQ(image.GetPixel(10, 10), theme.buttonHighlightOutside);
}

TEST_F(WidgetsTest, DisabledButtonShowsEveryLineOverItsShadow) {
  Image image = Blank(80, 60);
  DrawButton(theme, image, 10, 10, 60, 40, "ABCDE FGH IJKLM", 0, 0, 0);
  EXPECT_TRUE(TextsAre(image, {{16, 15, "ABCDE", theme.buttonTextDisabledShadow},
                               {24, 23, "FGH", theme.buttonTextDisabledShadow},
                               {16, 31, "IJKLM", theme.buttonTextDisabledShadow},
                               {15, 14, "ABCDE", theme.buttonTextDisabled},
                               {23, 22, "FGH", theme.buttonTextDisabled},
                               {15, 30, "IJKLM", theme.buttonTextDisabled}}));
  // TextsAre looked for the two disabled colours, so this line has to prove that the enabled one
  // is absent.
  EXPECT_EQ(CountColour(image, theme.buttonText), 0);
}

TEST_F(WidgetsTest, PressedButtonIsSunkenAndAnyNonZeroEnabledIsEnabled) {
  Image image = Blank(80, 60);
  // A button takes 2 for enabled, unlike DrawScrollBar, which shows 2 as disabled. Mode 1 sets the
  // caption on one line without wrapping.
  DrawButton(theme, image, 10, 10, 60, 40, "OK", 1, 2, 1);
  EXPECT_EQ(image.GetPixel(10, 10), theme.buttonShadowOutside);
  EXPECT_EQ(image.GetPixel(60, 40), theme.buttonHighlightOutside);
  EXPECT_EQ(image.GetPixel(11, 11), theme.buttonShadowInside);
  // Mode 1: (10 + 25 - 8, 10 + 15 - 4).
  EXPECT_TRUE(TextsAre(image, {{27, 21, "OK", theme.buttonText}}));
}

// One box, one text and the lines expected in it. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores. The colour in lines is a 0 that the
// test replaces with kInk.
struct TextBoxCase {
  const char* name;
  std::int32_t x1, y1, x2, y2;
  std::string text;
  std::uint8_t mode;
  std::string delimiter;
  std::vector<Placed> lines;  // in the test colour
};

class TextInBoxTest : public ::testing::TestWithParam<TextBoxCase> {};

constexpr Colour kInk = 0xFF123456;

// In mode 0 with W = 50, "ABC DEFGHIJ" is longer than the 5 characters of a last line, so a piece
// of 6 is taken, "ABC DE", and broken at its last blank: "ABC". Of the rest, "DEFGHIJ", the piece
// "DEFGHI" has no blank and is used whole, and "J" fits as the last line. Three lines start at row
// 20 - 3 x 4 + 1 = 9 and lie 8 rows apart; "ABC" starts at column 25 - 12 = 13.
TEST_P(TextInBoxTest, DrawsTheExpectedLines) {
  const TextBoxCase& c = GetParam();
  Image image = Blank(120, 80);
  DrawTextInBox(image, c.x1, c.y1, c.x2, c.y2, c.text, c.mode, c.delimiter, kInk);
  std::vector<Placed> lines = c.lines;
  for (Placed& line : lines) line.colour = kInk;
  EXPECT_TRUE(SameImage(image, TextsAlone(image, lines)));
}

// Boxes below are (0, 0)-(50, 40) unless said otherwise: W = 50, half-width 25,
// half-height 20, a broken line holds 6 characters and a last line 5.
INSTANTIATE_TEST_SUITE_P(
    Widgets, TextInBoxTest,
    ::testing::Values(
        TextBoxCase{"OneLineCentred", 0, 0, 40, 20, "Hi", 1, " ", {{12, 6, "Hi", 0}}},
        TextBoxCase{"SeveralLinesModeWithOneLineIsOnePixelLower",
                    0,
                    0,
                    40,
                    20,
                    "Hi",
                    0,
                    " ",
                    {{12, 7, "Hi", 0}}},
        // (40 - 4) / 8 = 4.5 keeps 4 characters.
        TextBoxCase{"OneLineCutToFit", 0, 0, 40, 20, "ABCDEFGH", 1, " ", {{4, 6, "ABCD", 0}}},
        TextBoxCase{"OneLineInATinyBoxShowsNothing", 0, 0, 8, 20, "ABC", 1, " ", {}},
        TextBoxCase{"OneLineKeepsSpaces", 0, 0, 60, 20, " A ", 1, " ", {{18, 6, " A ", 0}}},
        TextBoxCase{"EmptyText", 0, 0, 50, 40, "", 0, " ", {}},
        TextBoxCase{"OnlySpaces", 0, 0, 50, 40, "        ", 0, " ", {}},
        TextBoxCase{"OtherModesDrawNothing", 0, 0, 50, 40, "Hi", 2, " ", {}},
        TextBoxCase{"LastLineIsTrimmed", 0, 0, 50, 40, "  AB  ", 0, " ", {{17, 17, "AB", 0}}},
        TextBoxCase{"LongWordIsSplitIntoPiecesOfN",
                    0,
                    0,
                    50,
                    40,
                    "ABCDEFGHIJKLMNO",
                    0,
                    " ",
                    {{1, 9, "ABCDEF", 0}, {1, 17, "GHIJKL", 0}, {13, 25, "MNO", 0}}},
        // The blank rest after the break is an empty last line: two lines.
        TextBoxCase{
            "BlankRestAddsAnEmptyLine", 0, 0, 50, 40, "ABCDE    ", 0, " ", {{5, 13, "ABCDE", 0}}},
        TextBoxCase{"BreaksAtTheLastDelimiterInThePiece",
                    0,
                    0,
                    50,
                    40,
                    "ABC DEFGHIJ",
                    0,
                    " ",
                    {{13, 9, "ABC", 0}, {1, 17, "DEFGHI", 0}, {21, 25, "J", 0}}},
        TextBoxCase{"EmptyDelimiterNeverMatches",
                    0,
                    0,
                    50,
                    40,
                    "ABC DEFGHIJ",
                    0,
                    "",
                    {{1, 13, "ABC DE", 0}, {5, 21, "FGHIJ", 0}}},
        // "AB--CD--EFGH": the line keeps the delimiter's first character and
        // the delimiter begins the rest; one at the start of a piece is no
        // break (the rest would never move on), so that piece is split whole.
        TextBoxCase{"LongerDelimiter",
                    0,
                    0,
                    50,
                    40,
                    "AB--CD--EFGH",
                    0,
                    "--",
                    {{13, 5, "AB-", 0}, {5, 13, "--CD-", 0}, {1, 21, "--EFGH", 0}}},
        TextBoxCase{"DelimiterAtThePieceStartIsNoBreak",
                    0,
                    0,
                    50,
                    40,
                    "abcdefgh",
                    0,
                    "ab",
                    {{1, 13, "abcdef", 0}, {17, 21, "gh", 0}}},
        // Boxes too narrow for one character a line (W of 10 or less) draw nothing.
        TextBoxCase{"NarrowBoxDrawsNothing", 0, 0, 10, 40, "ABC", 0, " ", {}},
        TextBoxCase{"BoxOfWidthSixDrawsNothing", 0, 0, 6, 40, "A", 0, " ", {}},
        TextBoxCase{"ReversedBoxDrawsNothing", 50, 0, 0, 40, "ABC DEF", 0, " ", {}},
        // W = 11: one character a line, none fits as a last line, so the text
        // ends in an empty line: "A", "B", "" (half-width 6, top 20 - 12 + 1).
        TextBoxCase{
            "NarrowestBoxThatDraws", 0, 0, 11, 40, "AB", 0, " ", {{2, 9, "A", 0}, {2, 17, "B", 0}}},
        // x2 - x1 = 2^32 - 1: the half-width 2^31 brings the centre to x = 0.
        TextBoxCase{"WidestBoxOneLine", kMin, 0, kMax, 20, "AB", 1, " ", {{-8, 6, "AB", 0}}},
        TextBoxCase{
            "WidestBoxSeveralLines", kMin, 0, kMax, 20, "AB CD", 0, " ", {{-20, 7, "AB CD", 0}}}),
    [](const ::testing::TestParamInfo<TextBoxCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(WidgetsTest, TextInBoxLeavesEverythingButGlyphsAlone) {
  Image image = Blank(60, 40, 0xFF00FF00);
  // A fill other than black shows that the cells get no background of their own: a pixel is either
  // as before or ink.
  DrawTextInBox(image, 0, 0, 50, 30, "A B", 0, " ", kInk);
  for (std::int32_t y = 0; y < 40; ++y) {
    for (std::int32_t x = 0; x < 60; ++x) {
      const Colour c = image.GetPixel(x, y);
      ASSERT_TRUE(c == 0xFF00FF00 || c == kInk);
    }
  }
}

TEST_F(WidgetsTest, CheckBoxTickAndLabel) {
  Image image = Blank(100, 30);
  // The square comes from x1 and y1 alone, 11 pixels a side, so the 999 given for y2 has no
  // effect. The label gets a blank in front and is centred across the full width from 10 to 80: 10
  // + 35 - 12 = 33 for its 3 characters.
  DrawCheckBox(theme, image, 10, 10, 80, 999, "OK", 1, 1);
  // Box (10, 10)-(20, 20), always sunken.
  EXPECT_EQ(image.GetPixel(10, 10), theme.buttonShadowOutside);
  EXPECT_EQ(image.GetPixel(20, 20), theme.buttonHighlightOutside);
  EXPECT_EQ(image.GetPixel(11, 11), theme.buttonShadowInside);
  EXPECT_EQ(image.GetPixel(21, 10), kBackground);
  // Label " OK" across (10, 10)-(80, 20): half-width 35, half-height 5.
  EXPECT_TRUE(
      TextsAre(image, {{12, 11, "x", theme.kepletText}, {33, 11, " OK", theme.kepletText}}));
}

TEST_F(WidgetsTest, CheckBoxLabelIsCutToTheWholeWidth) {
  // (70 - 4) / 8 = 8.25 -> the label " ABCDEFGHIJ" keeps 8 characters.
  Image image = Blank(100, 30);
  DrawCheckBox(theme, image, 10, 10, 80, 10, "ABCDEFGHIJ", 0, 1);
  // Eight characters centred on column 45 start at 13. The blank takes columns 13 to 20 and A
  // begins at 21, just right of the square.
  EXPECT_TRUE(TextsAre(image, {{13, 11, " ABCDEFG", theme.kepletText}}));
  EXPECT_EQ(image.GetPixel(15, 15), theme.buttonHighlightOutside);
}

TEST_F(WidgetsTest, DisabledCheckBoxHasNoInsideAndAShadowedLabel) {
  Image image = Blank(100, 30);
  DrawCheckBox(theme, image, 10, 10, 80, 10, "OK", 0, 0);
  // An enabled box has a light field inside; a disabled one shows the face of the bevel instead.
  EXPECT_EQ(image.GetPixel(15, 15), theme.buttonFace);
  EXPECT_TRUE(TextsAre(image, {{34, 12, " OK", theme.buttonTextDisabledShadow},
                               {33, 11, " OK", theme.buttonTextDisabled}}));
  EXPECT_EQ(CountColour(image, theme.kepletText), 0);
}

TEST_F(WidgetsTest, CheckBoxWithEmptyLabelDrawsOnlyTheBoxAndTick) {
  Image image = Blank(100, 30);
  DrawCheckBox(theme, image, 10, 10, 80, 10, "", 1, 1);
  Image box = Blank(100, 30);
  DrawBevel(theme, box, 10, 10, 20, 20, 1);
  DrawLine(box, 12, 12, 18, 18, theme.buttonHighlightOutside, Shape::FilledBox);
  DrawText(box, 12, 11, "x", theme.kepletText);
  EXPECT_TRUE(SameImage(image, box));
}

struct ScrollCase {
  std::int32_t highest;
  std::int32_t value;
  std::int32_t thumb;  // left edge of the thumb on the bar (0, 0)-(200, 12)
};

class ScrollBarTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollBarTest, ThumbPosition) {
  const ScrollCase& c = GetParam();
  const Theme theme = DistinctTheme();
  Image image = Blank(210, 20);
  // Neither 77 nor -50 shows in the expected result: the bar stays 13 rows high, and value 0, not
  // -50, is where the thumb reaches its left stop.
  DrawScrollBar(theme, image, 0, 0, 200, 77, -50, c.highest, c.value, 0, 1);
  // The position is 12 + 167 x value / highest, kept between 13 and 175. Value 100 of 100 gives
  // 179 and is held at 175; value 0 gives 12 and is held at 13. With highest 0 the step is
  // infinite: value 7 stays infinite and ends at 175, while value 0 gives NaN, which rounds to 0
  // and ends at 13.
  const std::int32_t pos = c.thumb;
  EXPECT_TRUE(TextsAre(image, {{3, 2, "<", theme.buttonText},
                               {190, 2, ">", theme.buttonText},
                               {pos + 2, 2, "\xFA", theme.buttonText}}));
  EXPECT_EQ(image.GetPixel(pos, 1), theme.buttonHighlightOutside);
  EXPECT_EQ(image.GetPixel(pos + 12, 11), theme.buttonShadowOutside);
  // The track is 13 rows high and sunken whatever y2 says.
  EXPECT_EQ(image.GetPixel(0, 0), theme.buttonShadowOutside);
  EXPECT_EQ(image.GetPixel(100, 12), theme.buttonHighlightOutside);
  EXPECT_EQ(image.GetPixel(100, 13), kBackground);
}

// W = 200: span 167, step 1.67 in single precision (1.66999996). Half of it
// gives 95.4999979, which rounds to 95 (double precision would give 95.5 -> 96).
INSTANTIATE_TEST_SUITE_P(Widgets, ScrollBarTest,
                         ::testing::Values(ScrollCase{100, 0, 13}, ScrollCase{100, 100, 175},
                                           ScrollCase{100, 50, 95}, ScrollCase{100, -5, 13},
                                           ScrollCase{100, 150, 175}, ScrollCase{100, kMax, 175},
                                           ScrollCase{100, kMin, 13}, ScrollCase{200, 100, 95},
                                           ScrollCase{0, 0, 13}, ScrollCase{0, 7, 175},
                                           ScrollCase{0, -7, 13}));

TEST_F(WidgetsTest, ScrollBarButtonsAreEnabledOnlyByOne) {
  // The 2 is drawn with the same disabled look as 0. The thumb is at its left stop 13, so its sign
  // stands at 15 and the shadow at 16.
  for (std::uint8_t enabled : std::initializer_list<std::uint8_t>{0, 2}) {
    Image image = Blank(210, 20);
    DrawScrollBar(theme, image, 0, 0, 200, 12, 0, 100, 0, 0, enabled);
    EXPECT_EQ(CountColour(image, theme.buttonText), 0) << int(enabled);
    EXPECT_TRUE(TextsAre(image, {{4, 3, "<", theme.buttonTextDisabledShadow},
                                 {191, 3, ">", theme.buttonTextDisabledShadow},
                                 {16, 3, "\xFA", theme.buttonTextDisabledShadow},
                                 {3, 2, "<", theme.buttonTextDisabled},
                                 {190, 2, ">", theme.buttonTextDisabled},
                                 {15, 2, "\xFA", theme.buttonTextDisabled}}))
        << int(enabled);
  }
}

TEST_F(WidgetsTest, VerticalScrollBarDrawsNothing) {
  Image image = Blank(210, 20);
  // The last argument but one is 1 for a vertical bar; the call then leaves the image untouched.
  DrawScrollBar(theme, image, 0, 0, 200, 12, 0, 100, 50, 1, 1);
  EXPECT_TRUE(SameImage(image, Blank(210, 20)));
}

struct ProgressCase {
  std::int32_t x2;
  std::int32_t value;
  std::int32_t lastFilled;  // -1: no fill
};

class ProgressBarTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressBarTest, FillReachesItsColumn) {
  const ProgressCase& c = GetParam();
  const Theme theme = DistinctTheme();
  Image image = Blank(310, 12);
  DrawProgressBar(theme, image, 0, 0, c.x2, 10, c.value, 0);
  // Columns 0 and x2 belong to the outer ring and are left out. Rows 1, 5 and 9 are the first,
  // middle and last inside the ring, so fill and track are seen to cover the full height,
  // including where the bevel's inner ring was.
  for (std::int32_t x = 1; x < c.x2; ++x) {
    // With x2 = 250 a value of 3 gives 7.5, rounded to 8, and the fill ends at column 9; a value
    // of 1 gives 2.5, rounded to 2, and ends at 3. Column x2 - 2 is the limit: at x2 = 300 the
    // values 99 and 100 both end at 298. Value 0 draws no fill, while 1 on a width of 50 rounds to
    // 0 and still fills column 1.
    const Colour expected = x <= c.lastFilled ? theme.progressFill : theme.progressTrack;
    ASSERT_EQ(image.GetPixel(x, 5), expected) << "column " << x;
    ASSERT_EQ(image.GetPixel(x, 1), expected) << "column " << x;
    ASSERT_EQ(image.GetPixel(x, 9), expected) << "column " << x;
  }
  // Only the sunken outer ring is left of the bevel.
  EXPECT_EQ(image.GetPixel(0, 5), theme.buttonShadowOutside);
  EXPECT_EQ(image.GetPixel(c.x2, 5), theme.buttonHighlightOutside);
  EXPECT_EQ(image.GetPixel(5, 10), theme.buttonHighlightOutside);
}

// fill = (x2 - x1) / 100 x value, halves to even; the fill box ends at x1 + fill + 1.
INSTANTIATE_TEST_SUITE_P(Widgets, ProgressBarTest,
                         ::testing::Values(ProgressCase{300, 99, 298}, ProgressCase{300, 100, 298},
                                           ProgressCase{300, 250, 298},
                                           ProgressCase{300, kMax, 298}, ProgressCase{300, 50, 151},
                                           ProgressCase{300, 0, -1}, ProgressCase{300, -5, -1},
                                           ProgressCase{300, kMin, -1}, ProgressCase{250, 1, 3},
                                           ProgressCase{250, 3, 9}, ProgressCase{50, 1, 1}));

TEST_F(WidgetsTest, ShadowedTextIsWhiteOverBlackOneDownRight) {
  Image image = Blank(40, 30, 0xFF008080);
  // This text has fixed colours instead of theme roles. The fill differs from both, so a missing
  // shadow would show.
  DrawShadowedText(image, 2, 20, "V1");
  Image expected = Blank(40, 30, 0xFF008080);
  DrawText(expected, 3, 21, "V1", 0xFF000000);
  DrawText(expected, 2, 20, "V1", 0xFFFFFFFF);
  EXPECT_TRUE(SameImage(image, expected));
}

// Corners at the ends of the 32-bit range, either way round, with values that
// make the scroll bar divide by zero: everything must finish cleanly.
TEST_F(WidgetsTest, ExtremeCornersFinish) {
  const std::int32_t corners[][4] = {
      {kMin, kMin, kMax, kMax}, {kMax, kMax, kMin, kMin}, {kMax, 0, kMax, 0}, {kMin, 5, kMin, 5}};
  const std::string longText(300, 'W');
  // Nothing is compared here: the test passes when all calls return. Loops over lines and pixels
  // must therefore not run across the whole 32-bit range, and sums such as kMax + 1 must not be
  // formed in 32 bits, where signed overflow is undefined.
  for (const auto& c : corners) {
    Image image = Blank(40, 30);
    DrawTextInBox(image, c[0], c[1], c[2], c[3], "A B C " + longText, 0, " ", kInk);
    DrawTextInBox(image, c[0], c[1], c[2], c[3], longText, 1, " ", kInk);
    DrawKepletFrame(theme, image, c[0], c[1], c[2], c[3], longText, 1);
    DrawKepletFrame(theme, image, c[0], c[1], c[2], c[3], longText, 0);
    DrawButton(theme, image, c[0], c[1], c[2], c[3], longText, 1, 0, 0);
    DrawCheckBox(theme, image, c[0], c[1], c[2], c[3], longText, 1, 0);
    DrawScrollBar(theme, image, c[0], c[1], c[2], c[3], 0, 100, kMax, 0, 1);
    DrawScrollBar(theme, image, c[0], c[1], c[2], c[3], 0, 0, 0, 0, 1);
    DrawProgressBar(theme, image, c[0], c[1], c[2], c[3], kMax, 1);
    DrawShadowedText(image, c[0], c[1], longText);
  }
}

}  // namespace
}  // namespace keplets
