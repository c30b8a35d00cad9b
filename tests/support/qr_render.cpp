/*
 * Turns block pictures into images and has zbarimg read them. Rows come either from
 * FramedPanicPicture or, for text caught from the console, from Utf8ToCp437Lines; both give one
 * byte per character cell, which WriteBlockPicturePgm paints as two pixels, one above the other.
 * ReadQrCode then scans the written file through the shell. Nothing is kept between calls.
 */
#include "tests/support/qr_render.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "platform/console.h"

namespace keplets::testing {
namespace {

constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';
constexpr std::uint8_t kLight = 255;
constexpr std::uint8_t kDark = 0;

// Quotes a path for the shell.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
    // added and the string opened again: it's becomes 'it'\''s'.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a shell command and collects its standard output; nothing when it
// cannot run or ends with a status other than 0.
std::optional<std::string> RunCommand(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char chunk[512];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  const int status = pclose(pipe);
  // The exit status is known only after pclose, so output already collected is dropped when the
  // command failed or was ended by a signal.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// Decodes the UTF-8 character at text[pos], advancing pos; nothing when the
// bytes there are not one.
std::optional<std::uint32_t> NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  std::uint32_t value = lead;
  // The lead byte gives the length and the top bits; each later byte adds six. E2 96 88 goes 2,
  // 0x96, 0x2588. Bytes from F8 up fall into the next branch and are refused by the check below,
  // which also keeps the loop from reading past the end.
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    value = lead & 0x07u;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xC0) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0x80) {
    return std::nullopt;
  }
  if (lead >= 0xF8 || pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3Fu);
  }
  pos += length;
  return value;
}

}  // namespace

std::vector<std::string> FramedPanicPicture(std::string_view picture) {
  constexpr std::size_t kRowLength = 25;
  std::vector<std::string> rows;
  rows.emplace_back(kRowLength + 2, kFullBlock);
  while (!picture.empty()) {
    // substr stops at the end of the picture, so the last row may be shorter; removing the row's
    // own size, not 25, keeps remove_prefix within bounds.
    const std::string_view row = picture.substr(0, kRowLength);
    rows.push_back(kFullBlock + std::string(row) + kFullBlock);
    picture.remove_prefix(row.size());
  }
  rows.emplace_back(kRowLength + 2, kUpperHalf);
  return rows;
}

std::optional<std::vector<std::string>> Utf8ToCp437Lines(std::string_view utf8) {
  std::vector<std::string> lines(1);
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (utf8[pos] == '\n') {
      lines.emplace_back();
      ++pos;
      continue;
    }
    const std::optional<std::uint32_t> codePoint = NextCodePoint(utf8, pos);
    if (!codePoint) return std::nullopt;
    const int byte = CodePointToCp437(*codePoint);
    lines.back() += byte < 0 ? '?' : static_cast<char>(byte);
  }
  // A line feed at the end opens a line that stays empty; it is dropped, and empty input gives no
  // lines.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

bool WriteBlockPicturePgm(const std::vector<std::string>& rows, const std::filesystem::path& path,
                          Surround surround, int scale, int margin) {
  std::size_t columns = 0;
  for (const std::string& row : rows) columns = std::max(columns, row.size());
  const std::size_t s = static_cast<std::size_t>(std::max(scale, 1));
  const std::size_t m = static_cast<std::size_t>(std::max(margin, 0));
  // With 27 columns, a margin of 4 and a scale of 8 the width is (27 + 8) * 8 = 280 pixels.
  const std::size_t width = (columns + 2 * m) * s;
  const std::size_t height = (rows.size() * 2 + 2 * m) * s;

  std::vector<std::uint8_t> pixels(width * height, surround == Surround::kLight ? kLight : kDark);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      // Shorter rows are filled up with dark cells, so the surround shows only in the margin.
      const char cell = c < rows[r].size() ? rows[r][c] : ' ';
      const bool halves[2] = {cell == kFullBlock || cell == kUpperHalf,
                              cell == kFullBlock || cell == kLowerHalf};
      for (std::size_t half = 0; half < 2; ++half) {
        const std::uint8_t shade = halves[half] ? kLight : kDark;
        // For the lower half of row 1, with a margin of 4 and a scale of 8, this is (4 + 2 + 1) *
        // 8 = 56.
        const std::size_t top = (m + 2 * r + half) * s;
        const std::size_t left = (m + c) * s;
        for (std::size_t y = top; y < top + s; ++y) {
          std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * width + left), s, shade);
        }
      }
    }
  }

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "P5\n" << width << ' ' << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()),
            static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

bool QrReaderAvailable() { return RunCommand("command -v zbarimg >/dev/null 2>&1").has_value(); }

std::optional<std::string> ReadQrCode(const std::filesystem::path& image) {
  std::optional<std::string> text =
      RunCommand("zbarimg --raw -q " + ShellQuoted(image.string()) + " 2>/dev/null");
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return text;
}

}  // namespace keplets::testing
