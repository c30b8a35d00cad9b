// The widget routines: the system's look, painted into any image with lines,
// boxes and 8 x 8 text. They keep no state.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/display.h"
#include "platform/image.h"

namespace keplets {

// Divides in floating point and rounds halves to even.
std::int32_t RoundHalfEven(double value);

void DrawTextInBox(Image& image, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   std::string_view text, std::uint8_t mode, std::string_view delimiter,
                   Colour colour);
void DrawKepletFrame(const Theme& theme, Image& image, std::int32_t x1, std::int32_t y1,
                     std::int32_t x2, std::int32_t y2, std::string_view title, std::uint8_t caption);
void DrawBevel(const Theme& theme, Image& image, std::int32_t x1, std::int32_t y1, std::int32_t x2,
               std::int32_t y2, std::uint8_t sunken);
void DrawButton(const Theme& theme, Image& image, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                std::int32_t y2, std::string_view text, std::uint8_t pressed, std::uint8_t enabled,
                std::uint8_t mode);
void DrawCheckBox(const Theme& theme, Image& image, std::int32_t x1, std::int32_t y1,
                  std::int32_t x2, std::int32_t y2, std::string_view text, std::uint8_t ticked,
                  std::uint8_t enabled);
void DrawScrollBar(const Theme& theme, Image& image, std::int32_t x1, std::int32_t y1,
                   std::int32_t x2, std::int32_t y2, std::int32_t lowest, std::int32_t highest,
                   std::int32_t value, std::uint8_t orientation, std::uint8_t enabled);
void DrawProgressBar(const Theme& theme, Image& image, std::int32_t x1, std::int32_t y1,
                     std::int32_t x2, std::int32_t y2, std::int32_t value, std::uint8_t enabled);
void DrawShadowedText(Image& image, std::int32_t x, std::int32_t y, std::string_view text);

}  // namespace keplets
