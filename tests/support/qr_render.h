// Turning block pictures printed on the text console back into images that a
// QR code reader can scan.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keplets::testing {

// The rows of code page 437 bytes the panic screen prints for a picture: the
// top edge of 27 full blocks, each 25-character row between two full blocks,
// and the bottom edge of 27 upper half blocks.
std::vector<std::string> FramedPanicPicture(std::string_view picture);

// Splits UTF-8 console output into lines (at line feeds) and maps every
// character back to its code page 437 byte; characters without one become
// "?". Output that is not valid UTF-8 gives nothing.
std::optional<std::vector<std::string>> Utf8ToCp437Lines(std::string_view utf8);

// What surrounds the picture: white paper, or the black of the text screen.
enum class Surround { kLight, kDark };

// Writes rows of block characters as a greyscale PGM image: every character
// is one pixel wide and two high (0xDB both light, 0xDF the top, 0xDC the
// bottom; anything else both dark), each pixel scale x scale, with a margin
// of margin pixels (before scaling) all round.
bool WriteBlockPicturePgm(const std::vector<std::string>& rows, const std::filesystem::path& path,
                          Surround surround = Surround::kLight, int scale = 8, int margin = 4);

// Whether the QR code reader zbarimg can be run.
bool QrReaderAvailable();

// The text of the one QR code in an image file, read by zbarimg; nothing
// when none is found.
std::optional<std::string> ReadQrCode(const std::filesystem::path& image);

}  // namespace keplets::testing
