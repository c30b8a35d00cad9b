/*
 * Tests reading BMP files into an Image and writing a screen image as a BMP file. Reading is
 * checked against raw reference pictures of the same fixtures, against files built or re-encoded
 * here byte by byte, and against damaged and truncated files. Each target image starts filled with
 * one marker colour, so a test can tell pixels that were decoded from pixels that were left alone.
 * Writing is checked against exact bytes and then by reading the result back, which ties the two
 * directions together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/bmp.h"

namespace keplets {
namespace {

// Taken from the source tree given at build time, so the tests can run from whatever working
// directory.
const std::filesystem::path kFixtures =
    std::filesystem::path(KEPLETS_SOURCE_DIR) / "tests" / "fixtures" / "bmp";

// Never produced by the reader: its alpha is neither 0xFF nor one of the
// fixtures' alpha values at a pixel of this colour.
constexpr Colour kUntouched = 0x12345678;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a little-endian field, highest byte first: 36 00 00 00 gives 0x36. The cast to uint8_t
// keeps a byte of 0x80 or more from being sign-extended over the bytes already read. The caller
// makes sure that four bytes exist at the offset.
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
  return v;
}
// Overwrites four bytes in place, lowest first; the string must already reach that far.
void Put32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& bytes, std::size_t at, std::uint32_t v) {
  bytes[at] = char(v & 0xFF);
  bytes[at + 1] = char((v >> 8) & 0xFF);
}
// Grows the string first, because Put32 writes only into bytes that exist.
void Append32(std::string& bytes, std::uint32_t v) {
  bytes.resize(bytes.size() + 4);
  Put32(bytes, bytes.size() - 4, v);
}

// Takes ints so that values such as 0xFF can be listed without a narrowing error. Each one is cut
// to its low byte, and zeros are kept, unlike in a string built from a plain literal.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(char(v));
  return out;
}

// The whole image starts as kUntouched, which is what the tests look for to see where the decoder
// wrote nothing.
Image MakeImage(std::int32_t width, std::int32_t height, std::int32_t bytesPerPixel) {
  Image image;
  EXPECT_TRUE(InitImage(image, width, height, bytesPerPixel, kUntouched));
  return image;
}

// A picture as ImageMagick read it: 0xAARRGGBB, top row first.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Colour> pixels;
  // Does no range check; CountMismatches tests x and y against the picture's size before it calls
  // this.
  Colour At(std::int32_t x, std::int32_t y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

Picture ReadReference(const std::string& name, std::int32_t width, std::int32_t height) {
  const std::string rgba = ReadBytes(kFixtures / (name + ".rgba"));
  Picture picture{width, height, {}};
  EXPECT_EQ(rgba.size(), std::size_t(width) * std::size_t(height) * 4) << name;
  // The file holds red, green, blue, alpha for each pixel, so 11 22 33 FF becomes 0xFF112233. The
  // bound i + 3 keeps a file of odd length from being read past its end after the size check has
  // failed.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const auto byte = [&](std::size_t k) { return Colour(std::uint8_t(rgba[i + k])); };
    picture.pixels.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
  }
  return picture;
}

// Every pixel of the image: the picture's where both overlap, untouched
// elsewhere. Returns the number of mismatches (reported up to a few).
int CountMismatches(const Image& image, const Picture& picture) {
  int mismatches = 0;
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      const Colour colour = x < picture.width && y < picture.height ? picture.At(x, y) : kUntouched;
      // The expected colour goes through the same reduction as a stored pixel, so a 16-bit image
      // is compared at 16 bits and not against colours it cannot hold.
      const std::uint32_t expected = StoredPixel(colour, image.bytesPerPixel);
      const std::uint32_t actual = image.GetPixel(x, y);
      // The count goes up inside the condition, so it covers every mismatch while only the first
      // three are printed.
      if (actual != expected && ++mismatches <= 3) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") at " << image.bytesPerPixel
                      << " bytes: 0x" << std::hex << actual << ", expected 0x" << expected;
      }
    }
  }
  return mismatches;
}

// Opaque makes ExpectedPicture force the reference's alpha to 0xFF; FromFile compares the alpha as
// the reference has it.
enum class Alpha { Opaque, FromFile };

struct Fixture {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  // Only bit-field files with an alpha mask carry alpha; every other pixel is
  // read as opaque, whatever the unused fourth byte of a 32-bit pixel holds.
  Alpha alpha;
};

const Fixture kFixtureTable[] = {
    {"os2_1bit", 13, 7, Alpha::Opaque},         {"os2_4bit", 13, 7, Alpha::Opaque},
    {"os2_8bit", 13, 7, Alpha::Opaque},         {"os2_24bit", 13, 7, Alpha::Opaque},
    {"win_1bit", 13, 7, Alpha::Opaque},         {"win_4bit", 13, 7, Alpha::Opaque},
    {"win_8bit", 13, 7, Alpha::Opaque},         {"win_rle8", 31, 9, Alpha::Opaque},
    {"win_16bit", 13, 7, Alpha::Opaque},        {"win_16bit_565_fields", 13, 7, Alpha::Opaque},
    {"win_24bit", 13, 7, Alpha::Opaque},        {"win_32bit", 13, 7, Alpha::Opaque},
    {"h16_24bit", 13, 7, Alpha::Opaque},        {"h64_24bit", 13, 7, Alpha::Opaque},
    {"v2_32bit_fields", 13, 7, Alpha::Opaque},  {"v3_32bit_alpha", 13, 7, Alpha::FromFile},
    {"v4_32bit_alpha", 13, 7, Alpha::FromFile}, {"v5_4bit", 13, 7, Alpha::Opaque},
    {"v5_8bit", 13, 7, Alpha::Opaque},          {"v5_rle8", 31, 9, Alpha::Opaque},
    {"v5_16bit_555", 13, 7, Alpha::Opaque},     {"v5_16bit_565", 13, 7, Alpha::Opaque},
    {"v5_16bit_1555", 13, 7, Alpha::FromFile},  {"v5_24bit", 13, 7, Alpha::Opaque},
    {"v5_32bit_alpha", 13, 7, Alpha::FromFile}, {"v5_32bit_fields", 13, 7, Alpha::Opaque},
    {"top_down_1bit", 13, 7, Alpha::Opaque},    {"top_down_8bit", 13, 7, Alpha::Opaque},
    {"top_down_24bit", 13, 7, Alpha::Opaque},   {"top_down_32bit_alpha", 13, 7, Alpha::FromFile},
};

Picture ExpectedPicture(const Fixture& fixture) {
  Picture picture = ReadReference(fixture.name, fixture.width, fixture.height);
  if (fixture.alpha == Alpha::Opaque) {
    for (Colour& c : picture.pixels) c |= 0xFF000000u;
  }
  return picture;
}

// A .bmp file added to the folder without a table entry would be skipped by the tests that walk
// the table, so it fails here instead.
TEST(BmpReadTest, EveryFixtureIsInTheTable) {
  std::set<std::string> listed;
  for (const Fixture& f : kFixtureTable) listed.insert(f.name);
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
    if (entry.path().extension() == ".bmp") {
      EXPECT_TRUE(listed.count(entry.path().stem().string())) << entry.path();
    }
  }
}

// Each fixture read into an image of its own size, into a smaller one (cut at
// the right and bottom edges) and into a larger 16-bit one (the rest keeps its
// pixels), against ImageMagick's reading of the same file.
TEST(BmpReadTest, FixturesMatchTheReferenceInEveryTargetShape) {
  struct Target {
    std::int32_t extraWidth;
    std::int32_t extraHeight;
    std::int32_t bytesPerPixel;
  };
  // Differences from the fixture's own size: a 13 x 7 picture is read into 13 x 7, 9 x 5 and 18 x
  // 10 at four bytes, then into 13 x 7, 7 x 4 and 18 x 10 at two. A smaller target must keep the
  // top left part even where the file stores its bottom row first.
  const Target targets[] = {{0, 0, 4}, {-4, -2, 4}, {5, 3, 4}, {0, 0, 2}, {-6, -3, 2}, {5, 3, 2}};
  for (const Fixture& fixture : kFixtureTable) {
    const std::string bytes = ReadBytes(kFixtures / (std::string(fixture.name) + ".bmp"));
    const Picture picture = ExpectedPicture(fixture);
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(fixture.name) + " into " +
                   std::to_string(fixture.width + t.extraWidth) + " x " +
                   std::to_string(fixture.height + t.extraHeight) + " x " +
                   std::to_string(t.bytesPerPixel));
      Image image =
          MakeImage(fixture.width + t.extraWidth, fixture.height + t.extraHeight, t.bytesPerPixel);
      EXPECT_TRUE(DecodeBitmapInto(bytes, image));
      EXPECT_EQ(CountMismatches(image, picture), 0);
    }
  }
}

// ImageMagick writes no 4-bit run-length files and only runs of one colour in
// 8-bit ones; this encoder also uses literal stretches (padded to 16 bits) so
// that both kinds of code are read.
std::string RunLengthEncode(const std::vector<std::vector<std::uint8_t>>& rowsBottomUp,
                            bool fourBit) {
  std::string out;
  // Packs literal pixels as the file stores them. At 4 bits the first pixel of each pair takes the
  // high half, so 3, 1, 2 becomes 0x31 0x20, with the last low half left zero.
  const auto packed = [&](const std::vector<std::uint8_t>& row, std::size_t from,
                          std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
      if (!fourBit) {
        bytes.push_back(char(row[from + i]));
      } else if (i % 2 == 0) {
        bytes.push_back(char(row[from + i] << 4));
      } else {
        bytes.back() = char(bytes.back() | row[from + i]);
      }
    }
    return bytes;
  };
  for (const auto& row : rowsBottomUp) {
    std::size_t i = 0;
    while (i < row.size()) {
      // The count of a run is a single byte, hence the limit of 255; a longer run continues in the
      // next round of the loop.
      std::size_t run = 1;
      while (i + run < row.size() && run < 255 && row[i + run] == row[i]) ++run;
      // At 4 bits a run alternates between the two halves of its byte, so a single colour has to
      // be put in both: colour 4 is written as 0x44.
      if (run >= 3) {
        out.push_back(char(run));
        out.push_back(char(fourBit ? row[i] << 4 | row[i] : row[i]));
        i += run;
        continue;
      }
      // A literal stretch up to the next run of three.
      std::size_t n = 0;
      // Stops where three equal pixels begin: for 1 2 3 3 3 it takes two pixels and leaves the
      // rest to the run branch. There is no such triple at i itself, because run was below 3, so n
      // is at least 1 and the outer loop moves on.
      while (
          i + n < row.size() && n < 255 &&
          !(i + n + 2 < row.size() && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]))
        ++n;
      // After a zero byte, the values 0, 1 and 2 mean end of row, end of picture and jump, so a
      // literal stretch needs at least three pixels. One or two are written as runs of length one
      // instead.
      if (n >= 3) {
        out.push_back(0);
        out.push_back(char(n));
        std::string data = packed(row, i, n);
        if (data.size() % 2 == 1) data.push_back(0);
        out += data;
      } else {
        for (std::size_t k = 0; k < n; ++k) {
          out.push_back(1);
          // A run starts with the high half of its byte, so a single 4-bit pixel goes there.
          out.push_back(char(fourBit ? row[i + k] << 4 : row[i + k]));
        }
      }
      i += n;
    }
    // The explicit length is needed, since a string made from the literal alone would end at the
    // first zero.
    out += std::string("\0\0", 2);
  }
  out += std::string("\0\1", 2);
  return out;
}

// The colour indexes of an uncompressed 4- or 8-bit file with a 40-byte
// header, bottom row first.
std::vector<std::vector<std::uint8_t>> IndexRows(const std::string& bmp) {
  // Width is at byte 18, height at 22, bits per pixel at 28 and the start of the pixels at 10. The
  // loop below expects a positive height, that is, rows stored from the bottom up.
  const std::int32_t width = std::int32_t(Get32(bmp, 18));
  const std::int32_t height = std::int32_t(Get32(bmp, 22));
  const std::uint32_t bits = std::uint8_t(bmp[28]);
  // Rows are padded to 32 bits. A width of 13 at 4 bits is 52 bits, which rounds up to two words
  // or 8 bytes; at 8 bits it is 104 bits, or 16 bytes.
  const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::int32_t r = 0; r < height; ++r) {
    std::vector<std::uint8_t> row;
    const std::size_t start = Get32(bmp, 10) + std::size_t(r) * stride;
    for (std::int32_t x = 0; x < width; ++x) {
      // At 4 bits two pixels share a byte, so x = 5 reads byte 2 and takes its low half.
      const auto byte = std::uint8_t(bmp[start + std::size_t(x) * bits / 8]);
      row.push_back(bits == 8 ? byte : std::uint8_t(x % 2 == 0 ? byte >> 4 : byte & 0xF));
    }
    rows.push_back(row);
  }
  return rows;
}

// The same picture as a run-length file: headers and colour table kept.
std::string AsRunLength(const std::string& bmp) {
  const bool fourBit = bmp[28] == 4;
  // Everything before the pixels is copied, whatever the size of the header, so the pixel offset
  // at byte 10 stays right.
  std::string out = bmp.substr(0, Get32(bmp, 10));
  const std::string data = RunLengthEncode(IndexRows(bmp), fourBit);
  // Compression is 1 for 8-bit runs and 2 for 4-bit ones. The data size at 34 and the file size at
  // 2 have to follow the new data, and the latter can be set only once the data is appended.
  Put32(out, 30, fourBit ? 2 : 1);
  Put32(out, 34, std::uint32_t(data.size()));
  out += data;
  Put32(out, 2, std::uint32_t(out.size()));
  return out;
}

TEST(BmpReadTest, RunLengthFilesWithLiteralStretchesMatchTheUncompressedOnes) {
  for (const char* name : {"win_4bit", "v5_4bit", "win_8bit", "v5_8bit"}) {
    SCOPED_TRACE(name);
    const Fixture& fixture =
        *std::find_if(std::begin(kFixtureTable), std::end(kFixtureTable),
                      [&](const Fixture& f) { return f.name == std::string(name); });
    const std::string plain = ReadBytes(kFixtures / (std::string(name) + ".bmp"));
    const std::string rle = AsRunLength(plain);
    // Makes sure that the run-length path is really taken, and not a second reading of the plain
    // file.
    ASSERT_EQ(Get32(rle, 30), plain[28] == 4 ? 2u : 1u);
    ASSERT_LT(rle.size(), plain.size() + 200);  // literal stretches, not one code a pixel
    // Two columns and one row more than the picture, so a run that spills over the right edge
    // shows up as a changed margin.
    Image image = MakeImage(fixture.width + 2, fixture.height + 1, 4);
    EXPECT_TRUE(DecodeBitmapInto(rle, image));
    EXPECT_EQ(CountMismatches(image, ExpectedPicture(fixture)), 0);
  }
}

// A file with a 40-byte header, the given colour table and pixel data.
struct BitmapRecipe {
  std::int32_t width = 2;
  std::int32_t height = 2;
  std::uint32_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::vector<Colour> palette;
  std::string data;
};

// Writes the recipe as given without checking it, so the tests can ask for sizes, depths and
// tables that do not fit together. A negative height is stored in two's complement: -2 becomes
// 0xFFFFFFFE, which marks rows stored from the top.
std::string MakeBitmap(const BitmapRecipe& recipe) {
  std::string out = "BM";
  Append32(out, 0);
  Append32(out, 0);
  // The pixels follow 14 + 40 bytes of headers and four bytes for each colour: with five colours
  // they start at 74.
  Append32(out, std::uint32_t(54 + 4 * recipe.palette.size()));
  Append32(out, 40);
  Append32(out, std::uint32_t(recipe.width));
  Append32(out, std::uint32_t(recipe.height));
  out += std::string("\1\0", 2);
  out.push_back(char(recipe.bitsPerPixel));
  out.push_back(0);
  Append32(out, recipe.compression);
  Append32(out, std::uint32_t(recipe.data.size()));
  Append32(out, 2834);
  Append32(out, 2834);
  Append32(out, recipe.coloursUsed);
  Append32(out, 0);
  // Written lowest byte first, a colour 0xRRGGBB lands as blue, green, red and a zero, the order
  // of a colour table entry.
  for (Colour c : recipe.palette) Append32(out, c & 0xFFFFFF);
  out += recipe.data;
  Put32(out, 2, std::uint32_t(out.size()));
  return out;
}

// Rows of an image as text, top row first: the palette index whose colour
// each pixel holds, "." where it was left untouched.
std::vector<std::string> PaletteRows(const Image& image, const std::vector<Colour>& palette) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::string row;
    for (std::int32_t x = 0; x < image.width; ++x) {
      // Meant for 32-bit images, where GetPixel gives the full colour. An index is shown as one
      // digit, so the palette must have at most ten colours. A pixel that is neither untouched nor
      // an opaque palette colour becomes "?", which makes a wrong value visible in the row.
      const Colour c = image.GetPixel(x, y);
      const auto it = std::find(palette.begin(), palette.end(), c & 0xFFFFFF);
      if (c == kUntouched)
        row += '.';
      else if (it != palette.end() && (c >> 24) == 0xFF)
        row += char('0' + (it - palette.begin()));
      else
        row += '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Five colours, so index 4 is the last valid one and 7 or 0xFF lies beyond the table.
const std::vector<Colour> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

TEST(BmpReadTest, RunLengthCodesSkipCutAndEndAsTheFormatSays) {
  struct Case {
    const char* what;
    std::uint32_t compression;
    std::string data;
    std::vector<std::string> expected;  // 6 x 4, top row first
  };
  // Data runs from the bottom row up while the expected rows are listed from the top. In the first
  // case the jump starts at x = 0 in the second row from the bottom and lands at x = 2 one row
  // higher. Colour 2 fills x = 2 and 3, and the run of nine gets only x = 4 and 5. The end of row
  // then leads to the top row, where colour 4 takes x = 0.
  const Case cases[] = {
      {"8-bit: early end of row, jump, run past the right edge, end of picture",
       1,
       Bytes({3, 1, 0, 0,  // bottom row: three of colour 1, then the row ends
              0, 2, 2, 1,  // jump two right and one up
              2, 2,        // two of colour 2 from x = 2
              9, 3,        // nine of colour 3: cut at the edge, not carried over
              0, 0, 1, 4,  // end of row, one of colour 4
              0, 1,        // end of picture
              6, 4}),      // after the end: ignored
       {"4.....", "..2233", "......", "111..."}},
      {"8-bit: literal stretches of odd and even length",
       1,
       Bytes({0, 3, 1, 2, 3, 0,  // three literal pixels and a pad byte
              2, 4, 0, 0,        // then a run
              0, 4, 4, 3, 2, 1,  // four literal pixels, no pad
              0, 0, 0, 1}),
       {"......", "......", "4321..", "12344."}},
      {"4-bit: runs alternate the two colours of their byte; literal nibbles",
       2,
       Bytes({5, 0x12, 0, 0,                    // 1 2 1 2 1
              0, 5, 0x31, 0x23, 0x10, 0, 0, 0,  // five literal pixels in three bytes, a pad
              6, 0x44, 0, 1}),
       {"......", "444444", "31231.", "12121."}},
      {"colour indexes beyond the table leave their pixels",
       1,
       Bytes({2, 1, 1, 7, 1, 0xFF, 1, 4, 0, 1}),
       {"......", "......", "......", "11..4."}},
      {"a stream cut in the middle of a literal stretch",
       1,
       Bytes({0, 5, 1, 2}),
       {"......", "......", "......", "12...."}},
      {"a jump beyond the top ends the picture",
       1,
       Bytes({1, 1, 0, 2, 0, 7, 1, 2}),
       {"......", "......", "......", "1....."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapRecipe recipe;
    recipe.width = 6;
    recipe.height = 4;
    recipe.bitsPerPixel = c.compression == 1 ? 8 : 4;
    recipe.compression = c.compression;
    recipe.palette = kPalette;
    recipe.data = c.data;
    Image image = MakeImage(6, 4, 4);
    // True even for the streams that are cut or jump out of the picture: the headers are valid,
    // and the pixels not reached just keep their marker.
    EXPECT_TRUE(DecodeBitmapInto(MakeBitmap(recipe), image));
    EXPECT_EQ(PaletteRows(image, kPalette), c.expected);
  }
}

TEST(BmpReadTest, IndexesBeyondTheColourTableLeaveTheirPixels) {
  BitmapRecipe recipe;
  recipe.width = 5;
  recipe.height = 1;
  recipe.bitsPerPixel = 8;
  recipe.coloursUsed = 2;  // only the first two entries count
  recipe.palette = kPalette;
  // Five indexes and three bytes of padding to fill the 8-byte row. Index 2 is present in the
  // file's table but lies beyond coloursUsed, so it leaves its pixel just as 0xFF does.
  recipe.data = std::string("\0\1\2\xFF\1\0\0\0", 8);
  Image image = MakeImage(5, 1, 4);
  EXPECT_TRUE(DecodeBitmapInto(MakeBitmap(recipe), image));
  EXPECT_EQ(PaletteRows(image, kPalette), std::vector<std::string>{"01..1"});
}

TEST(BmpReadTest, FilesOfOtherKindsAreRefusedAndChangeNothing) {
  BitmapRecipe two;
  two.data = std::string(16, '\x40');  // two rows of two 24-bit pixels, padded
  const std::string good = MakeBitmap(two);
  {
    Image image = MakeImage(2, 2, 4);
    // The undamaged file must be accepted first; otherwise the refusals below could come from
    // something other than the one field each case changes.
    ASSERT_TRUE(DecodeBitmapInto(good, image));
    ASSERT_EQ(image.GetPixel(0, 0), 0xFF404040u);
  }
  struct Case {
    const char* what;
    std::size_t at;  // a 32-bit field, or a 16-bit one when size is 2
    int size;
    std::uint32_t value;
  };
  // The offsets are those of the file: 0 for the two letters, 14 for the header size, 18 and 22
  // for width and height, 26 for planes, 28 for depth and 30 for compression.
  const Case cases[] = {
      {"no BM", 0, 2, 'B' | 'A' << 8},
      {"header size 0", 14, 4, 0},
      {"header size 11", 14, 4, 11},
      {"header size 13", 14, 4, 13},
      {"header size 15", 14, 4, 15},
      {"no planes", 26, 2, 0},
      {"two planes", 26, 2, 2},
      {"width 0", 18, 4, 0},
      {"negative width", 18, 4, 0xFFFFFFFF},
      {"height 0", 22, 4, 0},
      {"2 bits per pixel", 28, 2, 2},
      {"0 bits per pixel", 28, 2, 0},
      {"64 bits per pixel", 28, 2, 64},
      {"8-bit run-length at 24 bits", 30, 4, 1},
      {"4-bit run-length at 24 bits", 30, 4, 2},
      {"bit fields at 24 bits", 30, 4, 3},
      {"compression 4", 30, 4, 4},
      {"compression 5", 30, 4, 5},
      {"compression 6", 30, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    if (c.size == 2)
      Put16(bytes, c.at, c.value);
    else
      Put32(bytes, c.at, c.value);
    Image image = MakeImage(2, 2, 4);
    EXPECT_FALSE(DecodeBitmapInto(bytes, image));
    // With an empty palette a decoded pixel shows as "?", so two rows of dots mean that nothing
    // was written before the refusal.
    EXPECT_EQ(PaletteRows(image, {}), (std::vector<std::string>{"..", ".."}));
  }

  // Top-down rows are refused with run-length compression.
  BitmapRecipe rle;
  rle.height = -2;
  rle.bitsPerPixel = 8;
  rle.compression = 1;
  rle.palette = kPalette;
  rle.data = std::string("\2\1\0\1", 4);
  Image image = MakeImage(2, 2, 4);
  EXPECT_FALSE(DecodeBitmapInto(MakeBitmap(rle), image));
  // The same stream with rows from the bottom is accepted, which shows that the sign of the height
  // alone caused the refusal.
  rle.height = 2;
  EXPECT_TRUE(DecodeBitmapInto(MakeBitmap(rle), image));

  // Headers and bit-field masks cut off.
  for (std::size_t length : {0, 2, 17, 30, 53}) {
    // 17 cuts the header size field, which takes bytes 14 to 17, and 53 is one byte short of the
    // complete headers.
    EXPECT_FALSE(DecodeBitmapInto(good.substr(0, length), image)) << length;
  }
  BitmapRecipe fields;
  fields.bitsPerPixel = 16;
  fields.compression = 3;
  // The first twelve bytes are the masks 0xF800, 0x07E0 and 0x001F; the last four are one row of
  // two white pixels.
  fields.data = Bytes({0, 0xF8, 0, 0, 0xE0, 7, 0, 0, 0x1F, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  std::string withMasks = MakeBitmap(fields);
  // MakeBitmap puts the masks where pixels would start, so the offset moves from 54 to 66 to step
  // over them. A cut at 60 bytes then falls inside the second mask.
  Put32(withMasks, 10, 66);
  EXPECT_TRUE(DecodeBitmapInto(withMasks, image));
  EXPECT_FALSE(DecodeBitmapInto(withMasks.substr(0, 60), image));
}

TEST(BmpReadTest, AbsurdSizesAndOffsetsReadOnlyWhatIsThere) {
  // The sizes here break 32-bit arithmetic: the widest row at 32 bits takes about 8 GB, and
  // INT32_MIN has no positive counterpart. The 16 bytes of data hold four 32-bit pixels, one row
  // of the target. Counted from the top that row is visible, but with 0x7FFFFFFF rows from the
  // bottom it lies far below the target, so nothing changes.
  struct Case {
    const char* what;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t bitsPerPixel;
    std::uint32_t pixelOffset;  // 0: right after the header
    int changedPixels;          // of the 4 x 4 target
  };
  // The pixel data is always 16 bytes after the header.
  const Case cases[] = {
      {"the widest picture, 32 bits, one row", 0x7FFFFFFF, 1, 32, 0, 4},
      {"the widest picture, 24 bits, one row", 0x7FFFFFFF, 1, 24, 0, 4},
      {"the widest picture, 1 bit, one row", 0x7FFFFFFF, 1, 1, 0, 4},
      {"the widest picture, two rows: only the bottom one is in the file", 0x7FFFFFFF, 2, 32, 0, 4},
      {"the most rows from the top", 4, INT32_MIN, 32, 0, 4},
      {"the most rows from the bottom", 4, 0x7FFFFFFF, 32, 0, 0},
      {"both at their largest", 0x7FFFFFFF, INT32_MIN, 8, 0, 4},
      {"pixels beyond the end of the file", 4, 1, 32, 0xFFFFFFFF, 0},
      {"pixels starting in the header", 4, -1, 32, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.bitsPerPixel = c.bitsPerPixel;
    if (c.bitsPerPixel <= 8) recipe.palette = kPalette;
    recipe.data = std::string(16, '\1');
    std::string bytes = MakeBitmap(recipe);
    // Replaces the correct offset that MakeBitmap wrote; zero in the table leaves that one in
    // place.
    if (c.pixelOffset != 0) Put32(bytes, 10, c.pixelOffset);
    Image image = MakeImage(4, 4, 4);
    EXPECT_TRUE(DecodeBitmapInto(bytes, image));
    int changed = 0;
    for (std::int32_t y = 0; y < 4; ++y)
      for (std::int32_t x = 0; x < 4; ++x) changed += image.GetPixel(x, y) != kUntouched;
    EXPECT_EQ(changed, c.changedPixels);
  }
}

// Files damaged on the way: every pixel is either what the whole file gives
// there or left as it was, and a longer piece of a file never gives fewer.
TEST(BmpReadTest, EveryTruncationReadsOnlyWhatIsThere) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"os2_8bit", "os2_1bit", "win_4bit", "win_rle8", "v5_16bit_565",
                           "v5_32bit_alpha", "top_down_24bit", "win_32bit"})
    files.emplace_back(name, ReadBytes(kFixtures / (std::string(name) + ".bmp")));
  files.emplace_back("4-bit run-length", AsRunLength(ReadBytes(kFixtures / "win_4bit.bmp")));
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    // A 12-byte header stores width and height as 16-bit fields at 18 and 20, so the unrelated
    // upper half of each 32-bit read is masked off. The larger headers have 32-bit fields at 18
    // and 22, with a negative height for rows from the top.
    const bool os2 = Get32(bytes, 14) == 12;
    const std::int32_t width =
        os2 ? std::int32_t(Get32(bytes, 18) & 0xFFFF) : std::int32_t(Get32(bytes, 18));
    const std::int32_t height =
        os2 ? std::int32_t(Get32(bytes, 20) & 0xFFFF) : std::abs(std::int32_t(Get32(bytes, 22)));
    for (std::int32_t bytesPerPixel : {4, 2}) {
      Image whole = MakeImage(width, height, bytesPerPixel);
      ASSERT_TRUE(DecodeBitmapInto(bytes, whole));
      // Lengths grow by one byte at a time, so comparing with the previous count is enough to show
      // that the number of decoded pixels does not drop.
      int previousChanged = 0;
      for (std::size_t length = 0; length < bytes.size(); ++length) {
        Image image = MakeImage(width, height, bytesPerPixel);
        // The result is ignored: short pieces are refused for lack of a header and longer ones are
        // accepted, and the pixel rules hold for both.
        DecodeBitmapInto(std::string_view(bytes).substr(0, length), image);
        int changed = 0;
        int wrong = 0;
        // A picture colour that is stored as this same value counts as unchanged at each length,
        // so the counts can still be compared with each other.
        const std::uint32_t untouched = StoredPixel(kUntouched, bytesPerPixel);
        for (std::int32_t y = 0; y < height; ++y) {
          for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = image.GetPixel(x, y);
            if (p == untouched) continue;
            ++changed;
            wrong += p != whole.GetPixel(x, y);
          }
        }
        EXPECT_EQ(wrong, 0) << "cut to " << length << " bytes";
        EXPECT_GE(changed, previousChanged) << "cut to " << length << " bytes";
        previousChanged = changed;
      }
    }
  }
}

// Random damage, for the sanitizers to watch: bytes anywhere, extreme values
// in the headers, cut ends. The seed is fixed so that a failure repeats.
TEST(BmpReadTest, RandomDamageIsReadSafely) {
  std::mt19937 random(20240611);
  std::vector<std::string> files;
  for (const Fixture& f : kFixtureTable)
    files.push_back(ReadBytes(kFixtures / (std::string(f.name) + ".bmp")));
  files.push_back(AsRunLength(ReadBytes(kFixtures / "v5_4bit.bmp")));
  files.push_back(AsRunLength(ReadBytes(kFixtures / "win_8bit.bmp")));
  const std::uint8_t extremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  // One target is larger than every fixture and the other smaller, so damage meets both the
  // uncovered margin and the cut edges. They are shared by all rounds, since their pixel values
  // are not checked.
  Image wide = MakeImage(40, 12, 4);
  Image narrow = MakeImage(6, 3, 2);
  for (const std::string& original : files) {
    for (int round = 0; round < 1500; ++round) {
      std::string bytes = original;
      const int damages = 1 + int(random() % 6);
      for (int d = 0; d < damages; ++d) {
        // Half of the damage goes to the first 70 bytes, where the headers are; spread evenly, it
        // would mostly hit pixel data.
        const bool inHeader = random() % 2 == 0;
        const std::size_t at =
            inHeader ? random() % std::min<std::size_t>(70, bytes.size()) : random() % bytes.size();
        // One byte in three gets a value at an edge, such as 0x7F or 0x80, which in the top byte
        // of a field makes a huge or negative number.
        bytes[at] = char(random() % 3 == 0 ? extremes[random() % 5] : random() % 256);
      }
      // Comes after the damage, because the new length can be zero and the offsets above are taken
      // modulo the size.
      if (random() % 4 == 0) bytes.resize(random() % bytes.size());
      DecodeBitmapInto(bytes, wide);
      DecodeBitmapInto(bytes, narrow);
    }
  }
  // The decoder must fill the image it is given and not resize it: the storage is still the number
  // of rows times the row pitch.
  EXPECT_EQ(wide.pixels.size(), std::size_t(12 * wide.rowPitch));
  EXPECT_EQ(narrow.pixels.size(), std::size_t(3 * narrow.rowPitch));
}

TEST(BmpReadTest, AnImageWithoutPixelsIsLeftAlone) {
  Image empty;
  // The file itself is valid, so reading succeeds although there is no pixel to write.
  EXPECT_TRUE(DecodeBitmapInto(ReadBytes(kFixtures / "win_24bit.bmp"), empty));
  EXPECT_TRUE(empty.pixels.empty());
}

// The 14- and 40-byte headers for a 3 x 2 picture with the given depth and
// pixel data size.
std::string ScreenHeader(int bitsPerPixel, int dataSize) {
  // The sizes go into one byte each, with zeros in the bytes above, so the total must stay below
  // 256; 24 bytes of data give 78.
  const int fileSize = 54 + dataSize;
  return Bytes({'B', 'M', fileSize, 0, 0, 0,        0, 0, 0, 0,    54,   0, 0, 0,  // file header
                40,  0,   0,        0, 3, 0,        0, 0, 2, 0,    0,    0, 1, 0,    bitsPerPixel,
                0,   0,   0,        0, 0, dataSize, 0, 0, 0, 0x12, 0x0B, 0, 0, 0x12, 0x0B,
                0,   0,   0,        0, 0, 0,        0, 0, 0, 0});
}

TEST(BmpWriteTest, A32BitScreenIsWrittenAsItsStoredValuesBottomRowFirst) {
  Image screen = MakeImage(3, 2, 4);
  const Colour top[] = {0xFF112233, 0x00445566, 0x80778899};
  const Colour bottom[] = {0xFFAABBCC, 0x01020304, 0xFFFFFFFF};
  for (std::int32_t x = 0; x < 3; ++x) {
    screen.SetPixel(x, 0, top[x]);
    screen.SetPixel(x, 1, bottom[x]);
  }
  // The bottom row comes first and each value is written lowest byte first: 0xFFAABBCC becomes CC
  // BB AA FF. Alpha bytes such as 0x01 and 0x80 are kept as stored.
  const std::string expected =
      ScreenHeader(32, 24) +
      Bytes({0xCC, 0xBB, 0xAA, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
             0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0x00, 0x99, 0x88, 0x77, 0x80});
  EXPECT_EQ(EncodeScreenBitmap(screen), expected);
}

TEST(BmpWriteTest, A16BitScreenIsWrittenAt24BitsWithWidenedChannelsAndPaddedRows) {
  Image screen = MakeImage(3, 2, 2);
  // 5-6-5: red 0b10001, green 0b100001, blue 0b00110 and so on.
  const std::uint32_t top[] = {0x8C26, 0xFFFF, 0x0000};
  const std::uint32_t bottom[] = {0xF800, 0x07E0, 0x001F};
  for (std::int32_t x = 0; x < 3; ++x) {
    screen.SetPixel(x, 0, top[x]);
    screen.SetPixel(x, 1, bottom[x]);
  }
  // Channels are widened by repeating their top bits: in 0x8C26 red 10001 becomes 10001100 or
  // 0x8C, green 100001 becomes 0x86 and blue 00110 becomes 0x31. Three pixels take 9 bytes, padded
  // to 12, so two rows make 24.
  const std::string expected =
      ScreenHeader(24, 24) + Bytes({0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0,
                                    0x31, 0x86, 0x8C, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0, 0, 0});
  EXPECT_EQ(EncodeScreenBitmap(screen), expected);
}

TEST(BmpWriteTest, WrittenScreensReadBackUnchanged) {
  for (std::int32_t bytesPerPixel : {4, 2}) {
    SCOPED_TRACE(bytesPerPixel);
    Image screen = MakeImage(7, 5, bytesPerPixel);
    std::uint32_t seed = 99;
    for (std::int32_t y = 0; y < 5; ++y) {
      for (std::int32_t x = 0; x < 7; ++x) {
        // A fixed sequence that wraps in unsigned arithmetic, so each run tests the same picture.
        // The shift by 8 leaves 24 bits of colour and keeps the top byte free for the alpha.
        seed = seed * 1103515245u + 12345u;
        // The 32-bit file has no alpha: what the screen shows is opaque.
        screen.SetPixel(x, y, StoredPixel(0xFF000000u | seed >> 8, bytesPerPixel));
      }
    }
    const std::string file = EncodeScreenBitmap(screen);
    // Read at the screen's own depth, the stored pixels must match bit for bit: at 16 bits,
    // widening the channels for the file and reducing them again loses nothing.
    Image same = MakeImage(7, 5, bytesPerPixel);
    ASSERT_TRUE(DecodeBitmapInto(file, same));
    EXPECT_EQ(same.pixels, screen.pixels);
    // Read at 32 bits, the file must give the same colours that ColourOfPixel finds in the screen,
    // so the writer and that function have to widen channels alike.
    Image full = MakeImage(7, 5, 4);
    ASSERT_TRUE(DecodeBitmapInto(file, full));
    for (std::int32_t y = 0; y < 5; ++y)
      for (std::int32_t x = 0; x < 7; ++x)
        EXPECT_EQ(full.GetPixel(x, y), ColourOfPixel(screen.GetPixel(x, y), bytesPerPixel));
  }
}

}  // namespace
}  // namespace keplets
