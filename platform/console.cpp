#include "platform/console.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace keplets {
namespace {

// The Unicode code point shown for each byte of code page 437. Byte 0 shows
// as a space; bytes 1 to 31 and 127 are the symbols the PC character set
// puts there instead of control codes.
constexpr std::array<char32_t, 256> kCp437CodePoints{
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //  ☺☻♥♦♣♠•
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // ◘○◙♂♀♪♫☼
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // ►◄↕‼¶§▬↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // ↑↓→←∟↔▲▼
    // 0x20 to 0x7E: ASCII
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // ⌂
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // Çüéâäàåç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // êëèïîìÄÅ
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // ÉæÆôöòûù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // ÿÖÜ¢£¥₧ƒ
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // áíóúñÑªº
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // ¿⌐¬½¼¡«»
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // ░▒▓│┤╡╢╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // ╕╣║╗╝╜╛┐
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // └┴┬├─┼╞╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // ╚╔╩╦╠═╬╧
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // ╨╤╥╙╘╒╓╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // ╪┘┌█▄▌▐▀
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // αßΓπΣσµτ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // ΦΘΩδ∞φε∩
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // ≡±≥≤⌠⌡÷≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // °∙·√ⁿ²■ and no-break space
};

struct Utf8Char {
  std::array<char, 4> bytes{};
  std::size_t length = 0;
};

constexpr Utf8Char EncodeUtf8(char32_t c) {
  Utf8Char out;
  if (c < 0x80) {
    out.bytes[0] = static_cast<char>(c);
    out.length = 1;
  } else if (c < 0x800) {
    out.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    out.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    out.length = 2;
  } else {
    // Every code point of the table lies in the Basic Multilingual Plane.
    out.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    out.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    out.length = 3;
  }
  return out;
}

constexpr std::array<Utf8Char, 256> MakeUtf8Table() {
  std::array<Utf8Char, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = EncodeUtf8(kCp437CodePoints[i]);
  return table;
}

constexpr std::array<Utf8Char, 256> kCp437Utf8 = MakeUtf8Table();

// The 16-colour text palette counts blue, green, red in its low three bits;
// ANSI counts red, green, blue.
int AnsiColourIndex(int paletteIndex) {
  const int low = paletteIndex & 7;
  return ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
}

int ForegroundSgr(int paletteIndex) {
  return (paletteIndex < 8 ? 30 : 90) + AnsiColourIndex(paletteIndex);
}

int BackgroundSgr(int paletteIndex) {
  return (paletteIndex < 8 ? 40 : 100) + AnsiColourIndex(paletteIndex);
}

bool IsPaletteIndex(int value) { return value >= 0 && value <= 15; }

bool IsTerminal(std::FILE* out) {
  const int fd = fileno(out);
  return fd >= 0 && isatty(fd) == 1;
}

}  // namespace

std::string_view Cp437ToUtf8(std::uint8_t byte) {
  const Utf8Char& c = kCp437Utf8[byte];
  return std::string_view(c.bytes.data(), c.length);
}

int CodePointToCp437(std::uint32_t codePoint) {
  if (codePoint >= 0x20 && codePoint <= 0x7E) return static_cast<int>(codePoint);
  // Byte 0 also shows as a space, but a typed space is byte 32 (above).
  for (int byte = 1; byte < 256; ++byte) {
    if (kCp437CodePoints[byte] == codePoint) return byte;
  }
  return -1;
}

Console::Console(std::FILE* out) : out_(out), ansi_(IsTerminal(out)) {}

void Console::SetOutput(std::FILE* out) {
  out_ = out;
  ansi_ = IsTerminal(out);
  column_ = 0;
}

void Console::SetColour(int foreground, int background) {
  if (IsPaletteIndex(foreground)) foreground_ = foreground;
  if (IsPaletteIndex(background)) background_ = background;
  if (!ansi_) return;
  std::fprintf(out_, "\x1b[%d;%dm", ForegroundSgr(foreground_), BackgroundSgr(background_));
  std::fflush(out_);
}

void Console::Clear() {
  column_ = 0;
  cells_.fill(TextCell{' ', std::uint8_t(foreground_), std::uint8_t(background_)});
  row_ = 0;
  cellColumn_ = 0;
  if (!ansi_) return;
  std::fputs("\x1b[2J\x1b[H", out_);
  std::fflush(out_);
}

// Scrolled only when something arrives below the last row, so that the line
// break ending the last row keeps the top row on the screen.
void Console::ScrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(),
            TextCell{' ', std::uint8_t(foreground_), std::uint8_t(background_)});
  row_ = kRows - 1;
}

void Console::PutCell(std::uint8_t byte) {
  if (cellColumn_ == kColumns) {
    cellColumn_ = 0;
    ++row_;
  }
  if (row_ == kRows) ScrollUp();
  cells_[std::size_t(row_ * kColumns + cellColumn_)] =
      TextCell{byte, std::uint8_t(foreground_), std::uint8_t(background_)};
  ++cellColumn_;
}

void Console::Print(std::string_view bytes, bool lineEnd) {
  for (char byte : bytes) {
    if (column_ == kColumns) {
      std::fputc('\n', out_);
      column_ = 0;
    }
    const std::string_view utf8 = Cp437ToUtf8(static_cast<std::uint8_t>(byte));
    std::fwrite(utf8.data(), 1, utf8.size(), out_);
    ++column_;
    PutCell(static_cast<std::uint8_t>(byte));
  }
  if (lineEnd) {
    std::fputc('\n', out_);
    column_ = 0;
    cellColumn_ = 0;
    if (row_ == kRows) ScrollUp();
    ++row_;
  }
  std::fflush(out_);
}

}  // namespace keplets
