// The desktop's wallpaper as the build draws it: a well-formed 8-bit
// run-length BMP that covers the whole Desktop, keeps its background teal and
// the caption and window areas clear, gives every display mode a whole
// cupcake in its corner, stays small, and reads the same in the system's own
// reader as in an independent one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bmp.h"
#include "platform/image.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;

// The whole Desktop image.
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr std::uint32_t kTeal = 0x008080;  // the desktop's 0xFF008080 without its alpha

std::string BuiltWallpaperPath() {
  return std::string(KEPLETS_BINARY_DIR) + "/run/images/cupcake.bmp";
}
std::string ToolPath() { return std::string(KEPLETS_BINARY_DIR) + "/make_wallpaper"; }

std::uint32_t Read16(std::string_view bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}
std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  return Read16(bytes, at) | Read16(bytes, at + 2) << 16;
}

// Colours as 0xRRGGBB, pixels top row first.
struct Decoded {
  bool ok = false;
  std::string failure;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  int absoluteRuns = 0;
  std::size_t paletteSize = 0;
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + x]; }
};

Decoded Fail(std::string failure) {
  Decoded d;
  d.failure = std::move(failure);
  return d;
}

// A strict reading of the file: the headers must say exactly what the file
// holds, and the run-length stream must give every row exactly its width in
// pixels, closed by an end-of-line code, with no delta moves, no colour
// outside the palette and nothing after the end-of-bitmap code. The system's
// reader forgives much of this, so its agreement alone would not show it.
Decoded ReadStrictly(std::string_view bytes) {
  if (bytes.size() < 54 || bytes.substr(0, 2) != "BM") return Fail("no BMP headers");
  if (Read32(bytes, 2) != bytes.size()) return Fail("file size field differs from the file");
  if (Read32(bytes, 14) != 40) return Fail("information header is not 40 bytes");
  Decoded d;
  d.width = static_cast<std::int32_t>(Read32(bytes, 18));
  d.height = static_cast<std::int32_t>(Read32(bytes, 22));
  if (d.width <= 0 || d.height <= 0) return Fail("not a bottom-up picture");
  if (Read16(bytes, 26) != 1 || Read16(bytes, 28) != 8) return Fail("not one plane of 8 bits");
  if (Read32(bytes, 30) != 1) return Fail("not 8-bit run-length compression");
  const std::uint32_t colours = Read32(bytes, 46);
  if (colours == 0 || colours > 256) return Fail("colours used field out of range");
  const std::uint32_t offset = Read32(bytes, 10);
  if (offset != 54 + 4 * colours || offset > bytes.size()) {
    return Fail("pixel data does not follow the palette");
  }
  if (Read32(bytes, 34) != bytes.size() - offset) return Fail("image size field is wrong");
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::size_t at = 54 + 4 * std::size_t(i);
    palette.push_back(std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
                      std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
                      std::uint32_t(std::uint8_t(bytes[at])));
  }
  d.paletteSize = palette.size();
  d.pixels.assign(std::size_t(d.width) * std::size_t(d.height), 0);

  const std::string_view stream = bytes.substr(offset);
  std::size_t at = 0;
  int row = 0;  // counted from the bottom
  int x = 0;
  const auto where = [&] {
    return " (row " + std::to_string(row) + ", byte " + std::to_string(at) + ")";
  };
  const auto put = [&](std::uint8_t index) {
    d.pixels[std::size_t(d.height - 1 - row) * std::size_t(d.width) + x++] = palette[index];
  };
  while (true) {
    if (at + 2 > stream.size()) return Fail("stream ends without end-of-bitmap" + where());
    const int count = std::uint8_t(stream[at]);
    const int value = std::uint8_t(stream[at + 1]);
    at += 2;
    if (count > 0) {
      if (row >= d.height) return Fail("pixels after the last row" + where());
      if (x + count > d.width) return Fail("run past the end of the row" + where());
      if (std::uint32_t(value) >= colours) return Fail("colour outside the palette" + where());
      for (int i = 0; i < count; ++i) put(std::uint8_t(value));
    } else if (value == 0) {
      if (row >= d.height || x != d.width) return Fail("row of another width" + where());
      ++row;
      x = 0;
    } else if (value == 1) {
      if (row != d.height || x != 0) return Fail("end of bitmap before the last row" + where());
      if (at != stream.size()) return Fail("bytes after the end of bitmap" + where());
      d.ok = true;
      return d;
    } else if (value == 2) {
      return Fail("delta move" + where());
    } else {
      const std::size_t padded = std::size_t(value) + std::size_t(value % 2);
      if (at + padded > stream.size()) return Fail("absolute run past the end" + where());
      if (row >= d.height || x + value > d.width) return Fail("absolute run too long" + where());
      for (int i = 0; i < value; ++i) {
        const std::uint8_t index = std::uint8_t(stream[at + std::size_t(i)]);
        if (index >= colours) return Fail("colour outside the palette" + where());
        put(index);
      }
      at += padded;
      ++d.absoluteRuns;
    }
  }
}

bool HaveImageMagick() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// ImageMagick's reading of the file, as 0xRRGGBB values top row first.
std::vector<std::uint32_t> ReadWithImageMagick(const std::string& path) {
  const std::string command = "convert '" + path + "' -depth 8 rgb:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<std::uint32_t> pixels;
  if (pipe == nullptr) return pixels;
  std::string bytes;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    bytes.append(buffer, n);
  if (pclose(pipe) != 0) return pixels;
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    pixels.push_back(std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                     std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                     std::uint32_t(std::uint8_t(bytes[i + 2])));
  }
  return pixels;
}

// The system's reading of the file as start-up does it: into the 1280 x 1024
// Desktop, black with the teal box. Pixels beyond the picture must keep what
// they had, so the box is filled with another colour here to see it covered.
Image ReadIntoDesktop(const std::string& bytes) {
  Image desktop;
  EXPECT_TRUE(InitImage(desktop, 1280, 1024, 4, 0xFF000000));
  DrawLine(desktop, 0, 0, 800, 600, 0xFF123456, Shape::FilledBox);
  EXPECT_TRUE(DecodeBitmapInto(bytes, desktop));
  return desktop;
}

// Both readers agree with the strict reading pixel for pixel, and the system's
// reader leaves the Desktop beyond the box alone.
void ExpectReadersAgree(const std::string& path, const Decoded& strict) {
  const Image desktop = ReadIntoDesktop(ReadFile(path));
  int mismatches = 0;
  for (int y = 0; y < 1024 && mismatches < 5; ++y) {
    for (int x = 0; x < 1280 && mismatches < 5; ++x) {
      const Colour seen = ColourOfPixel(desktop.GetPixel(x, y), 4) & 0xFFFFFF;
      const Colour expected = x < strict.width && y < strict.height ? strict.At(x, y) : 0;
      if (seen != expected) {
        ADD_FAILURE() << "system reader at (" << x << ", " << y << "): " << std::hex << seen
                      << " instead of " << expected;
        ++mismatches;
      }
    }
  }
  if (!HaveImageMagick()) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  const std::vector<std::uint32_t> magick = ReadWithImageMagick(path);
  ASSERT_EQ(magick.size(), strict.pixels.size());
  for (std::size_t i = 0; i < magick.size() && mismatches < 10; ++i) {
    if (magick[i] != strict.pixels[i]) {
      ADD_FAILURE() << "ImageMagick at (" << i % std::size_t(strict.width) << ", "
                    << i / std::size_t(strict.width) << "): " << std::hex << magick[i]
                    << " instead of " << strict.pixels[i];
      ++mismatches;
    }
  }
}

TEST(Wallpaper, IsACompactRunLengthBitmapOfTheWholeDesktop) {
  const std::string bytes = ReadFile(BuiltWallpaperPath());
  ASSERT_FALSE(bytes.empty()) << BuiltWallpaperPath() << " was not built";
  EXPECT_LT(bytes.size(), 40u * 1024u);
  const Decoded picture = ReadStrictly(bytes);
  ASSERT_TRUE(picture.ok) << picture.failure;
  EXPECT_EQ(picture.width, kWidth);
  EXPECT_EQ(picture.height, kHeight);
  EXPECT_LE(picture.paletteSize, 32u);
}

// The version caption (about x 2 to 300, y 20 to 29) and the middle of the
// screen, where the Keplets open, see nothing but teal. Each mode shows the
// top-left part of the picture: each sees a cupcake in its lower right
// quarter that it does not share with the next smaller mode, and nothing is
// cut off at its right or bottom edge.
TEST(Wallpaper, KeepsTheMiddleTealAndGivesEveryModeAWholeCupcakeInItsCorner) {
  const Decoded picture = ReadStrictly(ReadFile(BuiltWallpaperPath()));
  ASSERT_TRUE(picture.ok) << picture.failure;
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);
  int strayPixels = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (picture.At(x, y) != kTeal && (x < 480 || y < 300)) ++strayPixels;
  EXPECT_EQ(strayPixels, 0);

  const std::pair<int, int> kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  std::pair<int, int> smaller{0, 0};
  for (const auto& [width, height] : kModes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    int edgePixels = 0;
    for (int x = 0; x < width; ++x) edgePixels += picture.At(x, height - 1) != kTeal;
    for (int y = 0; y < height; ++y) edgePixels += picture.At(width - 1, y) != kTeal;
    EXPECT_EQ(edgePixels, 0);
    int cupcakePixels = 0;
    std::set<std::uint32_t> colours;
    for (int y = height / 2; y < height; ++y)
      for (int x = width / 2; x < width; ++x)
        if (picture.At(x, y) != kTeal && (x >= smaller.first || y >= smaller.second)) {
          ++cupcakePixels;
          colours.insert(picture.At(x, y));
        }
    EXPECT_GT(cupcakePixels, 4000);
    EXPECT_GE(colours.size(), 12u);
    smaller = {width, height};
  }
}

TEST(Wallpaper, ReadsTheSameInTheSystemAndInImageMagick) {
  const Decoded picture = ReadStrictly(ReadFile(BuiltWallpaperPath()));
  ASSERT_TRUE(picture.ok) << picture.failure;
  ExpectReadersAgree(BuiltWallpaperPath(), picture);
}

int RunTool(const std::string& arguments) {
  const int raw = std::system((ToolPath() + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The smallest scale leaves single pixels and short runs, which go out in
// absolute mode.
TEST(WallpaperTool, EveryScaleGivesAWellFormedPictureThatReadsTheSame) {
  struct Case {
    int scale;
    bool absoluteRuns;
  };
  for (const Case c : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    ScratchFolder folder;
    ASSERT_EQ(RunTool("out.bmp --scale " + std::to_string(c.scale)), 0);
    const Decoded picture = ReadStrictly(ReadFile("out.bmp"));
    ASSERT_TRUE(picture.ok) << picture.failure;
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    if (c.absoluteRuns) {
      EXPECT_GT(picture.absoluteRuns, 0);
    }
    ExpectReadersAgree((folder.Path() / "out.bmp").string(), picture);
  }
}

// A cupcake too big for its corner would reach into a smaller mode.
TEST(WallpaperTool, RefusesScalesThatDoNotFitAndMissingOutput) {
  for (const char* arguments : {"out.bmp --scale 0", "out.bmp --scale 3", "out.bmp --scale x",
                                "out.bmp --scale", "--scale 5", ""}) {
    SCOPED_TRACE(arguments);
    ScratchFolder folder;
    EXPECT_EQ(RunTool(arguments), 2);
    EXPECT_TRUE(ReadFile("out.bmp").empty());
  }
}

}  // namespace
}  // namespace keplets
