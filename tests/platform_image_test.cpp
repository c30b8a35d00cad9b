#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/image.h"
#include "platform/pixel_memory.h"

namespace keplets {
namespace {

constexpr Colour kBlack = 0xFF000000;
constexpr Colour kInk = 0x12345678;

Image Make(std::int32_t w, std::int32_t h, std::int32_t bpp = 4, Colour fill = kBlack) {
  Image image;
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_TRUE(InitImage(image, w, h, bpp, fill));
  return image;
}

std::set<std::pair<int, int>> Painted(const Image& image, Colour background = kBlack) {
  std::set<std::pair<int, int>> points;
  // GetPixel() gives the stored form, so the background is converted as well. At 16 bits the raw
  // 0xFF000000 would match no pixel.
  const std::uint32_t bg = StoredPixel(background, image.bytesPerPixel);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.GetPixel(x, y) != bg) points.insert({x, y});
  return points;
}

TEST(Image, RowPitchAndSize) {
  Image image = Make(801, 600);
  const ImageInfo info = GetImageInfo(&image);
  EXPECT_TRUE(info.ok);
  // 801 pixels take 3204 bytes, rounded up to the next multiple of 16.
  EXPECT_EQ(info.rowPitch, 3216);
  // 3216 * 600 is 1929600, and the size counts 32 bytes more than the rows.
  EXPECT_EQ(info.size, 1929632);
  EXPECT_EQ(RowPitchFor(3, 2), 16);
  EXPECT_EQ(RowPitchFor(8, 2), 16);
  EXPECT_EQ(RowPitchFor(9, 2), 32);
  const ImageInfo none = GetImageInfo(nullptr);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.width, -1);
  EXPECT_EQ(none.size, -1);
}

TEST(Image, RefusesEmptyAndAbsurdSizes) {
  Image image;
  EXPECT_FALSE(InitImage(image, 0, 10, 4, kBlack));
  EXPECT_FALSE(InitImage(image, 10, -1, 4, kBlack));
  EXPECT_FALSE(InitImage(image, 10, 10, 3, kBlack));
  EXPECT_FALSE(InitImage(image, INT_MAX, INT_MAX, 4, kBlack));
}

// New pixel memory is not zeroed, so every byte must come from InitImage:
// the fill in every pixel and zeros where a row is padded to its pitch, in
// ordinary memory and in huge pages alike. The images are made over the
// freed memory of others written with another pattern, so that bytes left
// unset would show.
TEST(Image, NewImagesHoldTheFillInEveryPixelAndZerosInThePadding) {
  struct Case {
    std::int32_t width, height, bpp;
  };
  for (const Case c : {Case{3, 5, 4}, Case{5, 3, 2}, Case{801, 600, 4}, Case{1280, 1024, 4},
                       Case{1001, 1100, 2}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bpp);
    { Image dirty = Make(c.width + 9, c.height, 4, 0xA5A5A5A5); }
    const Image image = Make(c.width, c.height, c.bpp, 0xFF336699);
    const std::uint32_t stored = StoredPixel(0xFF336699, c.bpp);
    const std::size_t used = std::size_t(c.width) * std::size_t(c.bpp);
    bool same = true;
    for (std::int32_t y = 0; y < c.height && same; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) same = same && image.GetPixel(x, y) == stored;
      for (std::size_t i = used; i < std::size_t(image.rowPitch); ++i)
        same = same && image.Row(y)[i] == 0;
    }
    EXPECT_TRUE(same);
  }
}

// Huge pages only where rounding up to them wastes at most a quarter, and the
// footprint the image ceiling counts is the memory taken.
TEST(PixelMemory, HugePagesOnlyWhereTheRoundingIsSmall) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  struct Case {
    std::size_t bytes, footprint;
  };
  for (const Case c : {Case{0, 0}, Case{4096, 4096}, Case{kMiB, kMiB},
                       Case{1677722, 2 * kMiB},          // 2 MiB less a quarter of these bytes
                       Case{1677721, 1677721},           // a byte over a quarter wasted
                       Case{800 * 600 * 4, 2 * kMiB},    // the 800 x 600 screen
                       Case{1280 * 1024 * 4, 6 * kMiB},  // the Desktop
                       Case{2 * kMiB + 1, 2 * kMiB + 1}, Case{8 * kMiB + 1, 10 * kMiB}}) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(PixelFootprint(c.bytes), c.footprint);
    EXPECT_EQ(TakesHugePages(c.bytes), c.footprint != c.bytes);
  }
  EXPECT_FALSE(TakesHugePages(std::size_t(-1)));
}

TEST(Image, ColoursAreStoredUnchangedAt32BitsAnd565At16) {
  Image wide = Make(2, 1, 4, 0x00ABCDEF);
  EXPECT_EQ(wide.GetPixel(1, 0), 0x00ABCDEFu);  // alpha byte kept
  // Red FF keeps its top five bits as 1F, green 80 its top six as 20 and blue 40 its top five as
  // 08.
  EXPECT_EQ(StoredPixel(0xFFFF8040, 2), (0x1Fu << 11) | (0x20u << 5) | 0x08u);
  EXPECT_EQ(ColourOfPixel(0xFFFF, 2), 0xFFFFFFFFu);
  // 0x80 is stored as 16 of 31 for red and blue but 32 of 63 for green, which widen to 0x84 and
  // 0x82.
  EXPECT_EQ(ColourOfPixel(StoredPixel(0xFF808080, 2), 2), 0xFF848284u);
}

TEST(PutImage, CopiesOpaquelyAndClips) {
  Image screen = Make(10, 6);
  Image tile = Make(4, 3, 4, 0x00112233);  // alpha 0 still replaces
  // Only the tile's two right columns and two upper rows fall inside, at x 0 to 1 and y 4 to 5.
  PutImage(screen, -2, 4, tile);
  std::set<std::pair<int, int>> expected;
  for (int x = 0; x < 2; ++x)
    for (int y = 4; y < 6; ++y) expected.insert({x, y});
  EXPECT_EQ(Painted(screen), expected);
  // The tile's first row lies above the screen, so its other two land on y 0 and 1 and y 2 stays
  // black.
  PutImage(screen, 8, -1, tile);
  EXPECT_EQ(screen.GetPixel(9, 0), 0x00112233u);
  EXPECT_EQ(screen.GetPixel(9, 1), 0x00112233u);
  EXPECT_EQ(screen.GetPixel(9, 2), StoredPixel(kBlack, 4));
  PutImage(screen, INT_MIN, INT_MAX, tile);  // far away: nothing, no overflow
}

TEST(PutImage, DifferentDepthDrawsNothing) {
  Image screen = Make(4, 4, 4);
  Image tile = Make(2, 2, 2, 0xFFFFFFFF);
  PutImage(screen, 0, 0, tile);
  EXPECT_TRUE(Painted(screen).empty());
}

TEST(DrawLine, BoxWithSwappedCornersIsTheSame) {
  Image a = Make(12, 12), b = Make(12, 12);
  DrawLine(a, 2, 3, 9, 8, kInk, Shape::Box);
  DrawLine(b, 9, 8, 2, 3, kInk, Shape::Box);
  EXPECT_EQ(Painted(a), Painted(b));
  // The box is 8 wide and 6 high: two rows of 8 and two sides of 4, with the corners counted once.
  EXPECT_EQ(Painted(a).size(), 2u * 8 + 2u * 4);
  EXPECT_TRUE(Painted(a).count({2, 3}) && Painted(a).count({9, 8}));
}

TEST(DrawLine, FilledBoxIncludesBothCorners) {
  Image image = Make(12, 12);
  DrawLine(image, 1, 0, 10, 4, kInk, Shape::FilledBox);
  EXPECT_EQ(Painted(image).size(), 10u * 5u);
}

// Filled boxes at random, partly or wholly off the image, over boxes drawn
// before: every pixel inside the clipped corners takes the colour, every
// other pixel and every padding byte stays as it was.
TEST(DrawLine, RandomFilledBoxesMatchAPixelModel) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const int width = 1 + int(random() % 37), height = 1 + int(random() % 29);
    const int bpp = random() % 2 ? 4 : 2;
    Image image = Make(width, height, bpp);
    std::vector<std::uint32_t> model(std::size_t(width * height), StoredPixel(kBlack, bpp));
    for (int box = 0; box < 4; ++box) {
      const auto coordinate = [&](int size) { return int(random() % unsigned(size + 12)) - 6; };
      const int x1 = coordinate(width), y1 = coordinate(height);
      const int x2 = coordinate(width), y2 = coordinate(height);
      const Colour colour = Colour(random());
      DrawLine(image, x1, y1, x2, y2, colour, Shape::FilledBox);
      for (int y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), height - 1); ++y)
        for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), width - 1); ++x)
          model[std::size_t(y * width + x)] = StoredPixel(colour, bpp);
    }
    bool same = true;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        same = same && image.GetPixel(x, y) == model[std::size_t(y * width + x)];
      for (int i = width * bpp; i < image.rowPitch; ++i) same = same && image.Row(y)[i] == 0;
    }
    EXPECT_TRUE(same);
  }
}

TEST(DrawLine, PointAndLineRule) {
  Image image = Make(10, 10);
  DrawLine(image, 4, 4, 4, 4, kInk, Shape::Line);
  EXPECT_EQ(Painted(image), (std::set<std::pair<int, int>>{{4, 4}}));

  // One pixel per step along the longer axis, the nearest on the shorter.
  Image line = Make(10, 10);
  DrawLine(line, 0, 0, 6, 2, kInk, Shape::Line);
  EXPECT_EQ(Painted(line), (std::set<std::pair<int, int>>{
                               {0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}));
  Image reversed = Make(10, 10);
  DrawLine(reversed, 2, 9, 0, 0, kInk, Shape::Line);
  EXPECT_EQ(Painted(reversed).size(), 10u);
}

TEST(DrawLine, FarAwayEndsAreClippedWithoutWalkingThem) {
  Image image = Make(20, 20);
  DrawLine(image, -2147483648.0, 10, 2147483647.0, 10, kInk, Shape::Line);
  EXPECT_EQ(Painted(image).size(), 20u);
  Image diagonal = Make(20, 20);
  DrawLine(diagonal, -1e12, -1e12, 1e12, 1e12, kInk, Shape::Line);
  EXPECT_EQ(Painted(diagonal).size(), 20u);
  Image filled = Make(20, 20);
  // These corners exceed any integer type, so they have to be clipped while still floating point.
  DrawLine(filled, -1e300, -1e300, 1e300, 1e300, kInk, Shape::FilledBox);
  EXPECT_EQ(Painted(filled).size(), 400u);
}

TEST(DrawText, PaintsOnlySetGlyphPixelsInItsCells) {
  Image image = Make(40, 12, 4, 0xFF0000FF);
  DrawText(image, 1, 2, "", kInk);
  EXPECT_TRUE(Painted(image, 0xFF0000FF).empty());
  // The line feed is drawn as a glyph in the second cell and starts no new line, so the block
  // lands at x 17 to 24.
  DrawText(image, 1, 2, "A\n\xDB", kInk);
  const auto painted = Painted(image, 0xFF0000FF);
  for (const auto& [x, y] : painted) {
    EXPECT_GE(x, 1);
    EXPECT_LT(x, 25);
    EXPECT_GE(y, 2);
    EXPECT_LT(y, 10);
  }
  // The full block fills its whole cell; the background between glyph pixels stays.
  for (int y = 2; y < 10; ++y)
    for (int x = 17; x < 25; ++x) EXPECT_EQ(image.GetPixel(x, y), kInk);
  std::size_t glyphA = 0;
  for (int row = 0; row < 8; ++row)
    glyphA += std::size_t(__builtin_popcount(kFont8x8['A'][std::size_t(row)]));
  std::size_t inFirstCell = 0;
  // The first cell covers x 1 to 8, so its painted pixels must equal the bits set in the glyph of
  // A.
  for (const auto& [x, y] : painted) inFirstCell += x < 9;
  EXPECT_EQ(inFirstCell, glyphA);
}

TEST(DrawText, ClipsAtEveryEdge) {
  Image image = Make(16, 8);
  DrawText(image, -4, -3, "\xDB\xDB\xDB", kInk);
  // The three blocks span x -4 to 19 and y -3 to 4, which leaves all 16 columns and 5 rows.
  EXPECT_EQ(Painted(image).size(), std::size_t(16 * 5));
  // Nothing is compared afterwards; the call only has to return with a start this far to the left.
  DrawText(image, -1e15, 0, std::string(1000, '\xDB'), kInk);
}

}  // namespace
}  // namespace keplets
