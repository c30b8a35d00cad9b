// The text console of the panic screens: the process's terminal. Bytes are
// shown as code page 437 translated to UTF-8; colours go out as ANSI escape
// codes when the output is a terminal and are left out when it is not; lines
// wrap at 80 columns.
#pragma once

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

class Console {
 public:
  static constexpr int kColumns = 80;

  explicit Console(std::FILE* out = stdout);
  // Where the text goes; colours are used only when it is a terminal.
  void SetOutput(std::FILE* out);
  void SetColour(int foreground, int background);  // 0 to 15; -1 leaves one unchanged
  void Clear();
  void Print(std::string_view bytes, bool lineEnd);

 private:
  std::FILE* out_;
  bool ansi_;
  int column_ = 0;
  int foreground_ = 7;
  int background_ = 0;
};

}  // namespace keplets
