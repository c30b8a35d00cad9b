// The widget routines. Every coordinate is worked out in 64-bit integers and
// handed to the drawing operations as a double, so that corners near the ends
// of the 32-bit range (x2 - x1 of up to 2^32 - 1, offsets past INT32_MAX) never
// overflow; such shapes simply fall outside the image and are clipped away.
#include "keplet/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "base/numbers.h"
#include "base/text.h"

namespace keplets {
namespace {

using Coord = WidgetCoord;

constexpr Colour kShadowBlack = 0xFF000000;
constexpr Colour kShadowedTextWhite = 0xFFFFFFFF;
constexpr std::string_view kThumbDot = "\xFA";

// Rounding of a quotient of two coordinates: the result is at most about
// 2^33 in size, so it always fits.
Coord RoundedQuotient(Coord numerator, double denominator) {
  return static_cast<Coord>(RoundHalfToEven(static_cast<double>(numerator) / denominator));
}

double D(Coord value) { return static_cast<double>(value); }
Coord Length(std::string_view text) { return static_cast<Coord>(text.size()); }

void Line(Image& image, Coord x1, Coord y1, Coord x2, Coord y2, Colour colour) {
  DrawLine(image, D(x1), D(y1), D(x2), D(y2), colour, Shape::Line);
}
void Box(Image& image, Coord x1, Coord y1, Coord x2, Coord y2, Colour colour) {
  DrawLine(image, D(x1), D(y1), D(x2), D(y2), colour, Shape::Box);
}
void FilledBox(Image& image, Coord x1, Coord y1, Coord x2, Coord y2, Colour colour) {
  DrawLine(image, D(x1), D(y1), D(x2), D(y2), colour, Shape::FilledBox);
}
void Text(Image& image, Coord x, Coord y, std::string_view text, Colour colour) {
  DrawText(image, D(x), D(y), text, colour);
}

// Breaks a caption into the lines of a box whose lines hold `pieceLength`
// characters when broken and whose last line may take `fitLength`. Lines are
// views into the caption, so breaking allocates nothing.
class LineBreaker {
 public:
  LineBreaker(std::string_view text, std::size_t pieceLength, std::size_t fitLength,
              std::string_view delimiter)
      : rest_(text), pieceLength_(pieceLength), fitLength_(fitLength), delimiter_(delimiter) {}

  // Gives the next line; false once the last line has been given.
  bool Next(std::string_view& line) {
    if (finished_) return false;
    rest_ = TrimLeadingBlanks(rest_);
    if (rest_.empty()) {
      // A blank rest still makes a line: it counts in the centring.
      line = {};
      finished_ = true;
      return true;
    }
    if (rest_.size() <= fitLength_) {
      line = TrimBlanks(rest_);
      finished_ = true;
      return true;
    }
    const std::string_view piece = rest_.substr(0, pieceLength_);
    const std::size_t at = LastDelimiterIn(piece);
    if (at != std::string_view::npos) {
      // The line ends with the delimiter's first character; the delimiter
      // begins the next rest.
      line = TrimBlanks(piece.substr(0, at + 1));
      rest_.remove_prefix(at);
    } else {
      line = TrimBlanks(piece);
      rest_.remove_prefix(piece.size());
    }
    return true;
  }

 private:
  // Index of the last whole delimiter inside the piece. An empty delimiter
  // never matches, and neither does one at the very start of the piece: the
  // rest would begin there again and the breaking would never move on.
  std::size_t LastDelimiterIn(std::string_view piece) const {
    if (delimiter_.empty()) return std::string_view::npos;
    const std::size_t at = piece.rfind(delimiter_);
    return at == 0 ? std::string_view::npos : at;
  }

  std::string_view rest_;
  std::size_t pieceLength_;
  std::size_t fitLength_;
  std::string_view delimiter_;
  bool finished_ = false;
};

// One line centred in the box and cut to its width. The text is drawn as the
// prefix followed by the rest, as if the two were one text.
void DrawOneLine(Image& image, Coord x1, Coord y1, Coord x2, Coord y2, std::string_view prefix,
                 std::string_view text, Colour colour) {
  const Coord width = x2 - x1;
  Coord length = Length(prefix) + Length(text);
  if (length * 8 > width - 4) {
    length = std::min(length, std::max<Coord>(0, RoundedQuotient(width - 4, 8.0)));
  }
  const std::string_view prefixShown = prefix.substr(0, static_cast<std::size_t>(length));
  const std::string_view textShown =
      text.substr(0, static_cast<std::size_t>(length) - prefixShown.size());
  const Coord x = x1 + RoundedQuotient(width, 2.0) - 4 * length;
  const Coord y = y1 + RoundedQuotient(y2 - y1, 2.0) - 4;
  Text(image, x, y, prefixShown, colour);
  Text(image, x + 8 * Length(prefixShown), y, textShown, colour);
}

void DrawLines(Image& image, Coord x1, Coord y1, Coord x2, Coord y2, std::string_view text,
               std::string_view delimiter, Colour colour) {
  const Coord width = x2 - x1;
  const Coord pieceLength = RoundedQuotient(width - 6, 8.0);
  // A box too narrow for one character per line gets no text: the breaking
  // could never get through a word there.
  if (pieceLength <= 0) return;
  // pieceLength >= 1 means width - 6 > 4, so the division is of positives.
  const auto fitLength = static_cast<std::size_t>((width - 6) / 8);
  const auto piece = static_cast<std::size_t>(pieceLength);

  Coord lineCount = 0;
  std::string_view line;
  for (LineBreaker counter(text, piece, fitLength, delimiter); counter.Next(line);) ++lineCount;

  const Coord centreX = x1 + RoundedQuotient(width, 2.0);
  const Coord top = y1 + RoundedQuotient(y2 - y1, 2.0) - 4 * lineCount + 1;
  Coord index = 0;
  for (LineBreaker breaker(text, piece, fitLength, delimiter); breaker.Next(line); ++index) {
    Text(image, centreX - 4 * Length(line), top + 8 * index, line, colour);
  }
}

}  // namespace

std::int32_t RoundHalfEven(double value) {
  const double rounded = RoundHalfToEven(value);
  if (std::isnan(rounded)) return 0;
  constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(rounded, kLowest, kHighest));
}

void DrawTextInBox(Image& image, Coord x1, Coord y1, Coord x2, Coord y2, std::string_view text,
                   std::uint8_t mode, std::string_view delimiter, Colour colour) {
  if (mode == 1) {
    DrawOneLine(image, x1, y1, x2, y2, {}, text, colour);
  } else if (mode == 0) {
    DrawLines(image, x1, y1, x2, y2, text, delimiter, colour);
  }
}

void DrawBevel(const Theme& theme, Image& image, Coord x1, Coord y1, Coord x2, Coord y2,
               std::uint8_t sunken) {
  // Sunken exchanges light and shade in both rings, so a pressed button looks
  // pressed in.
  const bool in = sunken == 1;
  const Colour innerLight = in ? theme.buttonShadowInside : theme.buttonHighlightInside;
  const Colour innerShade = in ? theme.buttonHighlightInside : theme.buttonShadowInside;
  const Colour outerLight = in ? theme.buttonShadowOutside : theme.buttonHighlightOutside;
  const Colour outerShade = in ? theme.buttonHighlightOutside : theme.buttonShadowOutside;
  FilledBox(image, x1 + 2, y1 + 2, x2 - 2, y2 - 2, theme.buttonFace);
  Box(image, x1 + 1, y1 + 1, x2 - 1, y2 - 1, innerShade);
  Line(image, x1 + 1, y1 + 1, x2 - 2, y1 + 1, innerLight);
  Line(image, x1 + 1, y1 + 1, x1 + 1, y2 - 2, innerLight);
  Box(image, x1, y1, x2, y2, outerShade);
  Line(image, x1, y1, x2 - 1, y1, outerLight);
  Line(image, x1, y1, x1, y2 - 1, outerLight);
}

void DrawButton(const Theme& theme, Image& image, Coord x1, Coord y1, Coord x2, Coord y2,
                std::string_view text, std::uint8_t pressed, std::uint8_t enabled,
                std::uint8_t mode) {
  DrawBevel(theme, image, x1, y1, x2, y2, pressed);
  if (enabled == 0) {
    DrawTextInBox(image, x1 + 1, y1 + 1, x2 + 1, y2 + 1, text, mode, " ",
                  theme.buttonTextDisabledShadow);
    DrawTextInBox(image, x1, y1, x2, y2, text, mode, " ", theme.buttonTextDisabled);
  } else {
    DrawTextInBox(image, x1, y1, x2, y2, text, mode, " ", theme.buttonText);
  }
}

void DrawKepletFrame(const Theme& theme, Image& image, Coord x1, Coord y1, Coord x2, Coord y2,
                     std::string_view title, std::uint8_t caption) {
  FilledBox(image, x1 + 1, y1 + 1, x2 - 1, y2 - 1, theme.kepletFace);
  Box(image, x1, y1, x2, y2, theme.kepletShadow);
  Line(image, x1, y1, x2 - 1, y1, theme.kepletHighlight);
  Line(image, x1, y1, x1, y2 - 1, theme.kepletHighlight);
  if (caption == 1) {
    FilledBox(image, x1 + 1, y1 + 1, x2 - 1, y1 + 12, theme.kepletCaptionBar);
    DrawTextInBox(image, x1 + 1, y1 + 1, x2 - 12, y1 + 12, title, 1, " ", theme.kepletCaptionText);
    DrawButton(theme, image, x2 - 12, y1 + 1, x2 - 1, y1 + 11, "X", 0, 0, 1);
  } else {
    FilledBox(image, x1 + 1, y1 + 1, x2 - 1, y2 - 1, theme.kepletCaptionBar);
  }
}

void DrawCheckBox(const Theme& theme, Image& image, Coord x1, Coord y1, Coord x2, Coord /*y2*/,
                  std::string_view text, std::uint8_t ticked, std::uint8_t enabled) {
  DrawBevel(theme, image, x1, y1, x1 + 10, y1 + 10, 1);
  if (enabled == 1) FilledBox(image, x1 + 2, y1 + 2, x1 + 8, y1 + 8, theme.buttonHighlightOutside);
  if (ticked == 1) Text(image, x1 + 2, y1 + 1, "x", theme.kepletText);
  // The label is the text behind one space; drawn in two parts so that no
  // copy of the text is made.
  constexpr std::string_view kLabelPrefix = " ";
  if (enabled == 0) {
    DrawOneLine(image, x1 + 1, y1 + 1, x2 + 1, y1 + 11, kLabelPrefix, text,
                theme.buttonTextDisabledShadow);
    DrawOneLine(image, x1, y1, x2, y1 + 10, kLabelPrefix, text, theme.buttonTextDisabled);
  } else {
    DrawOneLine(image, x1, y1, x2, y1 + 10, kLabelPrefix, text, theme.kepletText);
  }
}

void DrawScrollBar(const Theme& theme, Image& image, Coord x1, Coord y1, Coord x2, Coord /*y2*/,
                   std::int32_t /*lowest*/, std::int32_t highest, std::int32_t value,
                   std::uint8_t orientation, std::uint8_t enabled) {
  if (orientation != 0) return;
  const std::uint8_t buttonsEnabled = enabled == 1 ? 1 : 0;
  DrawBevel(theme, image, x1, y1, x2, y1 + 12, 1);
  DrawButton(theme, image, x1 + 1, y1 + 1, x1 + 12, y1 + 11, "<", 0, buttonsEnabled, 1);
  DrawButton(theme, image, x2 - 12, y1 + 1, x2 - 1, y1 + 11, ">", 0, buttonsEnabled, 1);

  const Coord span = (x2 - x1) - 33;
  const float step = static_cast<float>(D(span) / 100.0);
  double pos = D(x1 + 12) + static_cast<double>(value) / static_cast<double>(highest) *
                                static_cast<double>(step) * 100.0;
  // Clamping before rounding gives the same thumb as rounding first, and keeps
  // a highest of 0 (an infinite or undefined position) on the bar.
  const double lowestPos = D(x1 + 13);
  const double highestPos = D(x2 - 25);
  if (!(pos >= lowestPos)) pos = lowestPos;
  if (pos > highestPos) pos = highestPos;
  const auto thumb = static_cast<Coord>(RoundHalfToEven(pos));
  DrawButton(theme, image, thumb, y1 + 1, thumb + 12, y1 + 11, kThumbDot, 0, buttonsEnabled, 1);
}

void DrawProgressBar(const Theme& theme, Image& image, Coord x1, Coord y1, Coord x2, Coord y2,
                     std::int32_t value, std::uint8_t /*enabled*/) {
  value = std::min(value, 99);
  const auto fill =
      static_cast<Coord>(RoundHalfToEven(D(x2 - x1) / 100.0 * static_cast<double>(value)));
  DrawBevel(theme, image, x1, y1, x2, y2, 1);
  FilledBox(image, x1 + 1, y1 + 1, x2 - 1, y2 - 1, theme.progressTrack);
  if (value > 0) FilledBox(image, x1 + 1, y1 + 1, x1 + fill + 1, y2 - 1, theme.progressFill);
}

void DrawShadowedText(Image& image, Coord x, Coord y, std::string_view text) {
  Text(image, x + 1, y + 1, text, kShadowBlack);
  Text(image, x, y, text, kShadowedTextWhite);
}

}  // namespace keplets
