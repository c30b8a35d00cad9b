// The text console of the panic screens: the process's terminal. Bytes are
// shown as code page 437 translated to UTF-8; colours go out as ANSI escape
// codes when the output is a terminal and are left out when it is not; lines
// wrap at 80 columns. The console also keeps the 80 x 25 text screen itself,
// cell by cell, for a backend that shows it (the web page).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace keplets {

// The UTF-8 text of a code page 437 byte (0xDB is U+2588, 0x41 is "A" ...).
// Control bytes 1 to 31 show as their code page 437 symbols; 0 shows as a space.
std::string_view Cp437ToUtf8(std::uint8_t byte);
// The code page 437 byte of a Unicode code point, or -1 when it has none.
// Printable ASCII maps to itself.
int CodePointToCp437(std::uint32_t codePoint);

// The 16 colours of the text palette as 0xRRGGBB: black, blue, green, cyan,
// red, magenta, brown, light grey, then their bright forms from dark grey to
// bright white.
inline constexpr std::array<std::uint32_t, 16> kTextPalette{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// One character cell of the text screen: a code page 437 byte and its
// colours, indices of the 16-colour text palette.
struct TextCell {
  std::uint8_t byte = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool operator==(const TextCell&) const = default;
};

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  using Cells = std::array<TextCell, kColumns * kRows>;

  explicit Console(std::FILE* out = stdout);
  // Where the text goes; colours are used only when it is a terminal.
  void SetOutput(std::FILE* out);
  void SetColour(int foreground, int background);  // 0 to 15; -1 leaves one unchanged
  void Clear();
  void Print(std::string_view bytes, bool lineEnd);

  // The text screen, row after row: text fills it from the cursor, and text
  // that goes on past the last row scrolls it up by a row.
  const Cells& Screen() const { return cells_; }

 private:
  void PutCell(std::uint8_t byte);
  void ScrollUp();

  std::FILE* out_;
  bool ansi_;
  int column_ = 0;
  int foreground_ = 7;
  int background_ = 0;
  Cells cells_{};
  int row_ = 0;  // kRows once a line break has left the last row
  int cellColumn_ = 0;
};

}  // namespace keplets
