/*
 * Checks the 8x8 font table in three ways: against shapes written out here, by properties such as
 * unique glyphs, and against two font files read from the build folder. A glyph is eight bytes,
 * one per row from the top, with the highest bit as the leftmost pixel.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/font.h"

namespace keplets {
namespace {

constexpr Glyph kBlank{};
constexpr Glyph kFull{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Glyph kLowerHalf{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Glyph kUpperHalf{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
constexpr Glyph kLeftHalf{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
constexpr Glyph kRightHalf{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
// Box drawing: a single horizontal line runs across the whole cell, a single
// vertical one through the whole height.
constexpr int kHorizontalLine = 0xC4;
constexpr int kVerticalLine = 0xB3;

TEST(FontTest, BlocksAndBlanksHaveTheirExactShapes) {
  struct Case {
    int byte;
    Glyph glyph;
  };
  const Case cases[] = {{0x00, kBlank},    {0x20, kBlank},     {0xFF, kBlank},
                        {0xDB, kFull},     {0xDC, kLowerHalf}, {0xDF, kUpperHalf},
                        {0xDD, kLeftHalf}, {0xDE, kRightHalf}};
  for (const Case& c : cases) {
    EXPECT_EQ(kFont8x8[c.byte], c.glyph) << "byte 0x" << std::hex << c.byte;
  }
}

TEST(FontTest, PrintableCharactersAreNotBlank) {
  for (int byte = 0x21; byte <= 0x7E; ++byte) {
    EXPECT_NE(kFont8x8[byte], kBlank) << "byte 0x" << std::hex << byte;
  }
}

TEST(FontTest, LinesCrossTheirCell) {
  int rowsWithFullLine = 0;
  // Exactly one full row means the line is unbroken and one pixel thick.
  for (std::uint8_t row : kFont8x8[kHorizontalLine]) rowsWithFullLine += row == 0xFF;
  EXPECT_EQ(rowsWithFullLine, 1);

  // Combining the rows with AND keeps only columns set in every row, so a bit that remains is a
  // stroke from top to bottom.
  std::uint8_t commonColumns = 0xFF;
  for (std::uint8_t row : kFont8x8[kVerticalLine]) commonColumns &= row;
  EXPECT_NE(commonColumns, 0);
}

TEST(FontTest, OnlyTheThreeBlankBytesShareAGlyph) {
  std::set<Glyph> seen;
  for (int byte = 0; byte < 256; ++byte) {
    // These three share the blank glyph, so a second one would fail the insertion.
    if (byte == 0x00 || byte == 0x20 || byte == 0xFF) continue;
    EXPECT_TRUE(seen.insert(kFont8x8[byte]).second) << "byte 0x" << std::hex << byte;
  }
  EXPECT_EQ(seen.count(kBlank), 0u);
}

// The glyphs of the unpacked console fonts the table was made from.
std::vector<Glyph> ReadSourceFont(const std::string& name) {
  const std::string path = std::string(KEPLETS_BINARY_DIR) + "/generated/" + name;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  std::vector<Glyph> glyphs;
  // Four header bytes and 256 glyphs of 8 bytes make 2052. A file that is absent or too short
  // gives an empty vector, and bytes after the glyphs are ignored.
  if (bytes.size() < 4 + 256 * 8) return glyphs;
  glyphs.resize(256);
  for (int g = 0; g < 256; ++g) {
    // The glyph of 0x41, for example, starts at offset 4 + 65 * 8 = 524.
    for (int r = 0; r < 8; ++r) glyphs[g][r] = bytes[4 + g * 8 + r];
  }
  return glyphs;
}

TEST(FontTest, CodePage437SignsComeFromTheCodePage850Font) {
  const std::vector<Glyph> cp865 = ReadSourceFont("cp865-8x8.psf");
  const std::vector<Glyph> cp850 = ReadSourceFont("cp850-8x8.psf");
  // Must hold before the indexing below, since ReadSourceFont() reports failure only by an empty
  // result.
  ASSERT_EQ(cp865.size(), 256u);
  ASSERT_EQ(cp850.size(), 256u);

  // The index differs because code page 850 keeps the cent sign at 0xBD, while code page 437 has
  // it at 0x9B.
  EXPECT_EQ(kFont8x8[0x9B], cp850[0xBD]);  // cent sign
  EXPECT_EQ(kFont8x8[0x9D], cp850[0xBE]);  // yen sign
  EXPECT_EQ(kFont8x8[0xAF], cp850[0xAF]);  // right guillemet
  // Code page 865 has o and O with stroke and the currency sign there.
  EXPECT_NE(kFont8x8[0x9B], cp865[0x9B]);
  EXPECT_NE(kFont8x8[0x9D], cp865[0x9D]);
  EXPECT_NE(kFont8x8[0xAF], cp865[0xAF]);

  // Apart from the three replaced signs, the table must equal the code page 865 font byte for
  // byte.
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x9B || byte == 0x9D || byte == 0xAF) continue;
    EXPECT_EQ(kFont8x8[byte], cp865[byte]) << "byte 0x" << std::hex << byte;
  }
}

TEST(FontTest, CodePage437SignsHaveTheirShapes) {
  const Glyph cent{0x18, 0x18, 0x7E, 0xC0, 0xC0, 0x7E, 0x18, 0x18};
  const Glyph yen{0x66, 0x66, 0x3C, 0x7E, 0x18, 0x7E, 0x18, 0x18};
  const Glyph rightGuillemet{0x00, 0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00};
  EXPECT_EQ(kFont8x8[0x9B], cent);
  EXPECT_EQ(kFont8x8[0x9D], yen);
  EXPECT_EQ(kFont8x8[0xAF], rightGuillemet);
}

}  // namespace
}  // namespace keplets
