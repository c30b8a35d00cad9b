// make_wallpaper OUTPUT.bmp [--scale N]: draws the desktop's wallpaper,
// pixel-art cupcakes on the desktop's teal, as an 8-bit run-length BMP (a few
// kilobytes for a picture of big flat areas).
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace keplets {
namespace {

struct Ink {
  char key;  // the character that stands for the colour in the design rows
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// Entry 0 is the desktop's teal 0xFF008080, which the whole background uses
// so that the picture melts into the fill around it.
constexpr std::array<Ink, 21> kInks = {{
    {'.', 0, 128, 128},    // desktop teal
    {'S', 0, 112, 112},    // shadow, outer
    {'s', 0, 96, 100},     // shadow, inner
    {'K', 70, 28, 48},     // outline
    {'V', 255, 176, 196},  // wrapper, lit pleat
    {'W', 238, 114, 148},  // wrapper
    {'w', 190, 66, 106},   // wrapper, fold
    {'x', 146, 42, 82},    // wrapper, deep fold
    {'F', 255, 244, 232},  // frosting
    {'H', 255, 255, 255},  // frosting, highlight
    {'f', 242, 208, 208},  // frosting, shade
    {'g', 208, 160, 178},  // frosting, crease
    {'R', 226, 32, 60},    // cherry
    {'r', 156, 16, 42},    // cherry, shade
    {'h', 255, 196, 200},  // cherry, shine
    {'G', 104, 150, 46},   // stem
    {'y', 255, 214, 64},   // sprinkles ...
    {'b', 80, 170, 250},  {'m', 110, 220, 130}, {'o', 255, 140, 50}, {'p', 190, 110, 240},
}};

// Lit from the top left: highlights on the upper left of every roll of
// frosting, the shadow falling to the lower right.
constexpr std::array<std::string_view, 54> kCupcake = {{
    ".............................G....................",
    "...........................GG.....................",
    "..........................G.......................",
    "..........................G.......................",
    "........................KKKK......................",
    ".......................KRRRRK.....................",
    "......................KRhHRRRK....................",
    "......................KRhRRRrK....................",
    "......................KRRRRRrK....................",
    "......................KRRRRrrK....................",
    ".....................KHKRrrrKK....................",
    "....................KHHHKKKKFFK...................",
    "....................KHFFFFFFFFK...................",
    "....................KFFFFFFfffK...................",
    "..................KKHgFFfffffgFKKK................",
    "................KKHHHHgggggggFFFFFKK..............",
    "...............KHHHHHFFFFFFFFFFbFFFFK.............",
    "...............KHFFppFFFFFFFFFFbFfffK.............",
    "...............KgFFFFFFFFmFFFffffffgK.............",
    "................KgFFFFFFFfmffffffggK..............",
    "............KKKKHHgggfyyfffffgggggFK..............",
    "..........KKHHHHHHHHHHHFFFFFFFFFFFFFKK............",
    ".........KHHHHHHHFFFFFFFFFFFFFFFFFFFFFK...........",
    "........KHHHoHFFFFFFFFFFFFFyFFFFFFFFFffK..........",
    "........KgFFFoFFFFFFFFFFFFFyFFFFffmfffgK..........",
    ".........KgFFFFFFFFbbFFFFFfffffffmfffgK...........",
    "..........KgFFFFFFFFFffffffffffffggggK............",
    "........KKHHggggfffffffffffgggggggggFFKKKK........",
    "......KKHHHHHHHHHHHggggggggggFFFFFFFFFFFFFKK......",
    ".....KHHHHHHHHHFFFFFFFFFFFFFFFFFFFFFFFFFFFFFK.....",
    "....KHHHHyyFFFFFFFFFFFFFFFFFFFooFFFFFFFFFFfffK....",
    "....KFFFFFFFFFFFFFFFFFFmFFFFFFFFFFFffffpfffffK....",
    ".....KFFFFFFFFFFbFFFFFFmFFFFFfffffffffpfffffK.....",
    "......KKFFFFooFFFbFFFFFffffppfffffyyffggggKK......",
    "........KFFFFFFFfffffffffffffffggggggggggK........",
    ".........KVVVffffffffffffggggggggggggxwwK.........",
    ".........KVVVwWWWwVVVwWWWwVVVwWWWxWWWxwwK.........",
    ".........KVVVwWWWwVVVwWWWwVVVwWWWxWWWxwwK.........",
    "..........KVVVwWWwVVVwWWWwVVVwWWWxWWxwwK..........",
    "..........KVVVwWWWwVVwWWWwVVVwWWxWWWxwwK..........",
    "..........KVVVwWWWwVVwWWWwVVVwWWxWWWxwwK..........",
    "...........KVVwWWWwVVwWWWwVVVwWWxWWWxwK...........",
    "...........KVVwWWWwVVwWWWwVVVwWWxWWWxwK...........",
    "...........KVVVwWWwVVVwWWwVVwWWWxWWxwwK...........",
    "............KVVwWWwVVVwWWwVVwWWWxWWxwK............",
    "............KVVwWWwVVVwWWwVVwWWWxWWxwK............",
    "............KVVwWWWwVVwWWwVVwWWxWWWxwK............",
    "............KVVVwWWwVVwWWwVVwWWxWWxwwK............",
    ".............KVVwWWwVVwWWwVVwWWxWWxwKSSSS.........",
    "........SSSSSKKKKKKKKKKKKKKKKKKKKKKKKssSSSSSSSS...",
    "......SSSSSSSsssssssssssssssssssssssssssssSSSSSSS.",
    "........SSSSSSSSsssssssssssssssssssssssSSSSSSSS...",
    "..............SSSSSSSSSSSSSSSSSSSSSSSSSSS.........",
    "..................................................",
}};

constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 1024;
constexpr int kRightMargin = 10;
constexpr int kBottomMargin = 8;
constexpr int kDesignWidth = static_cast<int>(kCupcake[0].size());
constexpr int kDesignHeight = static_cast<int>(kCupcake.size());

// The four modes, smallest first, and the scale of each one's cupcake. The
// picture is the whole 1280 x 1024 Desktop image, so no mode shows black
// beyond it; a mode shows its top-left part, so each gets a cupcake in its
// lower right corner, outside the smaller modes (640 x 480 sees one, 800 x 600
// two, and so on), clear of the version caption and of the middle where the
// Keplets open. --scale N gives every cupcake N instead (1 or 2 fit anywhere).
struct Corner {
  int width;
  int height;
  int scale;
};
constexpr std::array<Corner, 4> kCorners = {{
    {640, 480, 2},
    {800, 600, 2},
    {1024, 768, 3},
    {1280, 1024, 4},
}};
constexpr int kLargestScale = 2;  // what --scale may ask for

// Colour indices, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
};

int InkIndex(char key) {
  for (std::size_t i = 0; i < kInks.size(); ++i) {
    if (kInks[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// One cupcake with its top-left corner at (left, top).
bool PaintCupcake(int left, int top, int scale, Picture& picture, std::string& error) {
  for (int row = 0; row < kDesignHeight; ++row) {
    const std::string_view design = kCupcake[std::size_t(row)];
    if (static_cast<int>(design.size()) != kDesignWidth) {
      error = "design row " + std::to_string(row) + " has another width than the first";
      return false;
    }
    for (int column = 0; column < kDesignWidth; ++column) {
      const int ink = InkIndex(design[std::size_t(column)]);
      if (ink < 0) {
        error = "design row " + std::to_string(row) + " uses an unknown colour '" +
                design[std::size_t(column)] + "'";
        return false;
      }
      for (int y = top + row * scale; y < top + (row + 1) * scale; ++y) {
        for (int x = left + column * scale; x < left + (column + 1) * scale; ++x) {
          picture.indices[std::size_t(y) * kPictureWidth + std::size_t(x)] =
              static_cast<std::uint8_t>(ink);
        }
      }
    }
  }
  return true;
}

// Every mode's cupcake in its lower right corner; `scale` 0 takes each one's
// own. A cupcake that would reach into a smaller mode, or out of its own, is
// refused.
bool PaintPicture(int scale, Picture& picture, std::string& error) {
  picture.width = kPictureWidth;
  picture.height = kPictureHeight;
  picture.indices.assign(std::size_t(kPictureWidth) * kPictureHeight, 0);
  for (std::size_t i = 0; i < kCorners.size(); ++i) {
    const Corner& corner = kCorners[i];
    const int s = scale > 0 ? scale : corner.scale;
    const int left = corner.width - kRightMargin - kDesignWidth * s;
    const int top = corner.height - kBottomMargin - kDesignHeight * s;
    const bool insideSmaller =
        i > 0 && left < kCorners[i - 1].width && top < kCorners[i - 1].height;
    if (left < 0 || top < 0 || insideSmaller) {
      error = "the cupcake of " + std::to_string(corner.width) + " x " +
              std::to_string(corner.height) + " does not fit its corner";
      return false;
    }
    if (!PaintCupcake(left, top, s, picture, error)) return false;
  }
  return true;
}

void AppendByte(std::string& out, int value) { out.push_back(static_cast<char>(value & 0xFF)); }

void AppendRepeats(std::string& out, int count, std::uint8_t index) {
  while (count > 0) {
    const int chunk = count < 255 ? count : 255;
    AppendByte(out, chunk);
    AppendByte(out, index);
    count -= chunk;
  }
}

// Pixels that repeat none of their neighbours go out in absolute mode, which
// pays from three of them on: two bytes of header and one per pixel, padded to
// an even length, against two bytes per pixel as runs of one.
void AppendLiterals(std::string& out, const std::uint8_t* pixels, int count) {
  while (count > 0) {
    const int chunk = count < 255 ? count : 255;
    if (chunk < 3) {
      for (int i = 0; i < chunk; ++i) AppendRepeats(out, 1, pixels[i]);
    } else {
      AppendByte(out, 0);
      AppendByte(out, chunk);
      out.append(reinterpret_cast<const char*>(pixels), std::size_t(chunk));
      if (chunk % 2 != 0) AppendByte(out, 0);
    }
    pixels += chunk;
    count -= chunk;
  }
}

int RunLength(const std::uint8_t* row, int from, int width) {
  int end = from + 1;
  while (end < width && row[end] == row[from]) ++end;
  return end - from;
}

void AppendRow(std::string& out, const std::uint8_t* row, int width) {
  int x = 0;
  while (x < width) {
    const int run = RunLength(row, x, width);
    if (run > 1) {
      AppendRepeats(out, run, row[x]);
      x += run;
      continue;
    }
    int end = x + 1;
    while (end < width && RunLength(row, end, width) == 1) ++end;
    AppendLiterals(out, row + x, end - x);
    x = end;
  }
  AppendByte(out, 0);  // end of line
  AppendByte(out, 0);
}

// The rows go from the bottom up, each closed by an end-of-line code, the last
// followed by the end-of-bitmap code.
std::string EncodeRunLengths(const Picture& picture) {
  std::string out;
  for (int y = picture.height - 1; y >= 0; --y) {
    AppendRow(out, picture.indices.data() + std::size_t(y) * std::size_t(picture.width),
              picture.width);
  }
  AppendByte(out, 0);  // end of bitmap
  AppendByte(out, 1);
  return out;
}

void AppendWord(std::string& out, std::uint32_t value) {
  AppendByte(out, static_cast<int>(value & 0xFF));
  AppendByte(out, static_cast<int>((value >> 8) & 0xFF));
}

void AppendLong(std::string& out, std::uint32_t value) {
  AppendWord(out, value & 0xFFFF);
  AppendWord(out, value >> 16);
}

std::string EncodeBitmapFile(const Picture& picture) {
  constexpr std::uint32_t kFileHeaderSize = 14;
  constexpr std::uint32_t kInfoHeaderSize = 40;
  constexpr std::uint32_t kRunLengthEight = 1;
  constexpr std::uint32_t kPixelsPerMetre = 2834;  // 72 dots per inch
  const std::string runs = EncodeRunLengths(picture);
  const auto paletteSize = static_cast<std::uint32_t>(kInks.size() * 4);
  const std::uint32_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + paletteSize;
  const auto fileSize = static_cast<std::uint32_t>(pixelOffset + runs.size());

  std::string out;
  out += "BM";
  AppendLong(out, fileSize);
  AppendWord(out, 0);
  AppendWord(out, 0);
  AppendLong(out, pixelOffset);

  AppendLong(out, kInfoHeaderSize);
  AppendLong(out, static_cast<std::uint32_t>(picture.width));
  AppendLong(out, static_cast<std::uint32_t>(picture.height));  // positive: bottom-up rows
  AppendWord(out, 1);                                           // planes
  AppendWord(out, 8);                                           // bits per pixel
  AppendLong(out, kRunLengthEight);
  AppendLong(out, static_cast<std::uint32_t>(runs.size()));
  AppendLong(out, kPixelsPerMetre);
  AppendLong(out, kPixelsPerMetre);
  AppendLong(out, static_cast<std::uint32_t>(kInks.size()));  // colours used
  AppendLong(out, 0);                                         // all of them important

  for (const Ink& ink : kInks) {
    AppendByte(out, ink.blue);
    AppendByte(out, ink.green);
    AppendByte(out, ink.red);
    AppendByte(out, 0);
  }
  out += runs;
  return out;
}

bool ReadScale(std::string_view text, int& scale) {
  if (text.empty() || text.size() > 2) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kLargestScale) return false;
  scale = value;
  return true;
}

int Run(int argc, char** argv) {
  std::string output;
  int scale = 0;  // each cupcake its own
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--scale" && i + 1 < argc) {
      if (!ReadScale(argv[++i], scale)) {
        std::fprintf(stderr, "make_wallpaper: the scale must be a whole number from 1 to %d\n",
                     kLargestScale);
        return 2;
      }
    } else if (output.empty() && !argument.empty() && argument[0] != '-') {
      output = argument;
    } else {
      output.clear();
      break;
    }
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: make_wallpaper OUTPUT.bmp [--scale N]\n");
    return 2;
  }

  Picture picture;
  std::string error;
  if (!PaintPicture(scale, picture, error)) {
    std::fprintf(stderr, "make_wallpaper: %s\n", error.c_str());
    return 1;
  }
  const std::string bytes = EncodeBitmapFile(picture);
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "make_wallpaper: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace keplets

int main(int argc, char** argv) { return keplets::Run(argc, argv); }
