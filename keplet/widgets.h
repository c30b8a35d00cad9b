// The widget routines: the system's look, painted into any image with lines,
// boxes and 8 x 8 text. They keep no state.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/display.h"
#include "platform/image.h"

namespace keplets {

// Corners are 64-bit because the routines draw one another at corners worked
// out from their own (a close box 12 pixels in from the right edge, a thumb
// along a bar), which may lie past the 32-bit range; such shapes fall outside
// the image and are clipped away.
using WidgetCoord = std::int64_t;

// The nearest 32-bit integer, halves to the even one; values beyond the
// range give its ends, and NaN gives 0.
std::int32_t RoundHalfEven(double value);

void DrawTextInBox(Image& image, WidgetCoord x1, WidgetCoord y1, WidgetCoord x2, WidgetCoord y2,
                   std::string_view text, std::uint8_t mode, std::string_view delimiter,
                   Colour colour);
void DrawKepletFrame(const Theme& theme, Image& image, WidgetCoord x1, WidgetCoord y1,
                     WidgetCoord x2, WidgetCoord y2, std::string_view title, std::uint8_t caption);
void DrawBevel(const Theme& theme, Image& image, WidgetCoord x1, WidgetCoord y1, WidgetCoord x2,
               WidgetCoord y2, std::uint8_t sunken);
void DrawButton(const Theme& theme, Image& image, WidgetCoord x1, WidgetCoord y1, WidgetCoord x2,
                WidgetCoord y2, std::string_view text, std::uint8_t pressed, std::uint8_t enabled,
                std::uint8_t mode);
void DrawCheckBox(const Theme& theme, Image& image, WidgetCoord x1, WidgetCoord y1, WidgetCoord x2,
                  WidgetCoord y2, std::string_view text, std::uint8_t ticked, std::uint8_t enabled);
void DrawScrollBar(const Theme& theme, Image& image, WidgetCoord x1, WidgetCoord y1, WidgetCoord x2,
                   WidgetCoord y2, std::int32_t lowest, std::int32_t highest, std::int32_t value,
                   std::uint8_t orientation, std::uint8_t enabled);
void DrawProgressBar(const Theme& theme, Image& image, WidgetCoord x1, WidgetCoord y1,
                     WidgetCoord x2, WidgetCoord y2, std::int32_t value, std::uint8_t enabled);
void DrawShadowedText(Image& image, WidgetCoord x, WidgetCoord y, std::string_view text);

}  // namespace keplets
