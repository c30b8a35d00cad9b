// make_font CP865.psf CP850.psf OUTPUT.cpp: writes the 8 x 8 font table,
// keplets::kFont8x8, from two decompressed PSF1 console fonts.
//
// Code page 865 differs from 437 only at 0x9B, 0x9D and 0xAF (o and O with
// stroke, the currency sign, for the cent, the yen and the guillemet); those
// three come from the code page 850 font (0xBD, 0xBE, 0xAF), or from where a
// font's Unicode table puts them, so a font of another order cannot slip in.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kPsf1Magic0 = 0x36;
constexpr std::uint8_t kPsf1Magic1 = 0x04;
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTab = 0x02;
constexpr std::uint8_t kPsf1ModeHasSeq = 0x04;
constexpr int kHeaderSize = 4;
constexpr int kGlyphCount = 256;
constexpr int kGlyphHeight = 8;

using Glyph = std::array<std::uint8_t, kGlyphHeight>;

struct PsfFont {
  std::vector<Glyph> glyphs;
  // For each glyph, the Unicode code points it stands for (empty without a table).
  std::vector<std::vector<std::uint32_t>> codePoints;
};

bool Fail(const std::string& message) {
  std::fprintf(stderr, "make_font: %s\n", message.c_str());
  return false;
}

bool ReadPsf1(const std::string& path, PsfFont& font) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  if (bytes.size() < kHeaderSize || bytes[0] != kPsf1Magic0 || bytes[1] != kPsf1Magic1) {
    return Fail(path + " is not a PSF1 font");
  }
  const std::uint8_t mode = bytes[2];
  const int height = bytes[3];
  const int count = (mode & kPsf1Mode512) ? 512 : 256;
  if (height != kGlyphHeight) return Fail(path + " is not an 8 x 8 font");
  const std::size_t glyphBytes = static_cast<std::size_t>(count) * kGlyphHeight;
  if (bytes.size() < kHeaderSize + glyphBytes) return Fail(path + " is truncated");

  font.glyphs.resize(count);
  for (int g = 0; g < count; ++g) {
    for (int r = 0; r < kGlyphHeight; ++r) {
      font.glyphs[g][r] = bytes[kHeaderSize + static_cast<std::size_t>(g) * kGlyphHeight + r];
    }
  }
  font.codePoints.assign(count, {});
  if (!(mode & (kPsf1ModeHasTab | kPsf1ModeHasSeq))) return true;

  // Unicode table: per glyph, 16-bit little-endian code points ended by
  // 0xFFFF; 0xFFFE starts combining sequences, which are skipped.
  std::size_t pos = kHeaderSize + glyphBytes;
  for (int g = 0; g < count; ++g) {
    bool inSequence = false;
    for (;;) {
      if (pos + 2 > bytes.size()) return Fail(path + " has a truncated Unicode table");
      const std::uint32_t value = bytes[pos] | (static_cast<std::uint32_t>(bytes[pos + 1]) << 8);
      pos += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) {
        inSequence = true;
        continue;
      }
      if (!inSequence) font.codePoints[g].push_back(value);
    }
  }
  return true;
}

// Where the glyph of a code point is in a font: by its Unicode table when it
// has one, otherwise at the position the code page defines.
std::optional<int> GlyphOf(const PsfFont& font, std::uint32_t codePoint, int pagePosition) {
  bool hasTable = false;
  for (int g = 0; g < static_cast<int>(font.codePoints.size()); ++g) {
    if (!font.codePoints[g].empty()) hasTable = true;
    for (std::uint32_t cp : font.codePoints[g]) {
      if (cp == codePoint) return g;
    }
  }
  if (hasTable) return std::nullopt;
  return pagePosition;
}

struct Replacement {
  int target;               // position in code page 437
  std::uint32_t codePoint;  // what code page 437 has there
  int sourcePosition;       // its position in code page 850
  const char* name;
};

constexpr std::array<Replacement, 3> kReplacements{{
    {0x9B, 0x00A2, 0xBD, "cent sign"},
    {0x9D, 0x00A5, 0xBE, "yen sign"},
    {0xAF, 0x00BB, 0xAF, "right guillemet"},
}};

std::string Generate(const std::vector<Glyph>& glyphs) {
  std::ostringstream out;
  out << "// Generated at build time by generators/make_font.cpp from the console fonts\n"
         "// cp865-8x8 and cp850-8x8 (0x9B, 0x9D, 0xAF from cp850). Do not edit.\n"
         "#include \"platform/font.h\"\n\n"
         "namespace keplets {\n\n"
         "const std::array<Glyph, 256> kFont8x8{{\n";
  char line[96];
  for (int g = 0; g < kGlyphCount; ++g) {
    const Glyph& glyph = glyphs[g];
    std::snprintf(
        line, sizeof line,
        "    {{0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}},  // 0x%02X\n",
        glyph[0], glyph[1], glyph[2], glyph[3], glyph[4], glyph[5], glyph[6], glyph[7], g);
    out << line;
  }
  out << "}};\n\n}  // namespace keplets\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_font <cp865-8x8.psf> <cp850-8x8.psf> <output.cpp>\n");
    return 2;
  }
  PsfFont base;
  PsfFont extra;
  if (!ReadPsf1(argv[1], base) || !ReadPsf1(argv[2], extra)) return 1;

  std::vector<Glyph> glyphs(base.glyphs.begin(), base.glyphs.begin() + kGlyphCount);
  for (const Replacement& r : kReplacements) {
    const std::optional<int> source = GlyphOf(extra, r.codePoint, r.sourcePosition);
    if (!source) {
      Fail(std::string("no ") + r.name + " in " + argv[2]);
      return 1;
    }
    glyphs[r.target] = extra.glyphs[*source];
  }

  const std::string text = Generate(glyphs);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    Fail(std::string("cannot write ") + argv[3]);
    return 1;
  }
  return 0;
}
