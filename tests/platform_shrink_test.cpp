// The area-averaging shrink of the window backend: its two passes against the
// plain one-pixel-at-a-time means, and what it keeps of thin strokes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/image.h"
#include "platform/shrink.h"

namespace keplets {
namespace {

// Uses EXPECT_TRUE because the ASSERT macros work only in functions that return nothing.
// StoredPixel turns each random colour into the form kept at this pixel size.
Image RandomImage(std::mt19937& random, std::int32_t width, std::int32_t height,
                  std::int32_t bytesPerPixel) {
  Image image;
  EXPECT_TRUE(InitImage(image, width, height, bytesPerPixel, 0xFF000000));
  std::uniform_int_distribution<std::uint32_t> colour;
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      image.SetPixel(x, y, StoredPixel(colour(random), bytesPerPixel));
  return image;
}

// One round in three uses two bytes a pixel. The target is drawn from 1 up to the source's size,
// since larger ones are refused, and the results must match bit for bit, with no tolerance for
// rounding.
TEST(ShrinkPicture, TwoPassesGiveThePlainMeansExactly) {
  std::mt19937 random(12);
  std::uniform_int_distribution<std::int32_t> size(1, 40);
  for (int round = 0; round < 300; ++round) {
    const std::int32_t bytes = round % 3 == 0 ? 2 : 4;
    const Image source = RandomImage(random, size(random), size(random), bytes);
    const std::int32_t width = std::uniform_int_distribution<std::int32_t>(1, source.width)(random);
    const std::int32_t height =
        std::uniform_int_distribution<std::int32_t>(1, source.height)(random);
    std::vector<std::uint32_t> fast, scratch, plain;
    ShrinkPicture(source, width, height, fast, scratch);
    ShrinkPicturePlain(source, width, height, plain);
    ASSERT_EQ(fast, plain) << source.width << "x" << source.height << " to " << width << "x"
                           << height << " at " << bytes << " bytes";
  }
}

TEST(ShrinkPicture, SameSizeIsTheSamePictureAndOtherSizesAreRefused) {
  std::mt19937 random(3);
  const Image source = RandomImage(random, 9, 7, 4);
  std::vector<std::uint32_t> out, scratch;
  ShrinkPicture(source, 9, 7, out, scratch);
  ASSERT_EQ(out.size(), 63u);
  for (std::int32_t y = 0; y < 7; ++y)
    for (std::int32_t x = 0; x < 9; ++x)
      EXPECT_EQ(out[std::size_t(y * 9 + x)], source.GetPixel(x, y) | 0xFF000000);
  // One side too large is enough for refusal. At the first of these sizes out still holds the 63
  // pixels from above, so it must be emptied, not just left alone.
  for (const auto& [w, h] : {std::pair{10, 7}, {9, 8}, {0, 7}, {9, 0}, {-1, -1}}) {
    ShrinkPicture(source, w, h, out, scratch);
    EXPECT_TRUE(out.empty()) << w << "x" << h;
  }
}

// A one-pixel black stroke on white, shrunk to three quarters, still shows
// in every row: darker than the paper, never dropped.
TEST(ShrinkPicture, AThinStrokeTurnsLighterButStays) {
  Image source;
  ASSERT_TRUE(InitImage(source, 800, 600, 4, 0xFFFFFFFF));
  for (std::int32_t x = 0; x < 800; x += 8) DrawLine(source, x, 0, x, 599, 0xFF000000, Shape::Line);
  std::vector<std::uint32_t> out, scratch;
  ShrinkPicture(source, 600, 450, out, scratch);
  // Strokes 8 columns apart end up 8 * 3 / 4 = 6 apart, so each group of six output columns holds
  // one.
  for (std::int32_t stroke = 0; stroke < 100; ++stroke) {
    std::uint32_t darkest = 0xFF;
    for (std::int32_t x = stroke * 6; x < stroke * 6 + 6; ++x)
      darkest = std::min(darkest, out[std::size_t(200 * 600 + x)] & 0xFF);
    // An output column covers 800 / 600 = 1.33 source columns. The first of a group takes in the
    // whole black column and a third of a white one, so a quarter of its area is white: 255 / 4 is
    // about 64, well under 0x80.
    EXPECT_LT(darkest, 0x80u) << "stroke " << stroke;
  }
}

}  // namespace
}  // namespace keplets
