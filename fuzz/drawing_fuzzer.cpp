// The drawing and widget routines with extreme coordinates and sizes: lines,
// boxes, text, copies and every widget, into small images of both depths,
// with coordinates anywhere in the 32-bit range (and NaN and infinities
// where they are floating). No fault, and no pixel outside the image.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "keplet/widgets.h"
#include "kernel/display.h"
#include "platform/image.h"

namespace {

using namespace keplets;

// Half the draws take an extreme, where adding a width or negating can overflow; the rest fall
// around the image, whose sides are at most 300, so that shapes cross its edges as well as miss
// it. Once the input is used up this gives -100, the low end of the range.
std::int32_t Coordinate(FuzzedDataProvider& in) {
  constexpr std::int32_t kExtremes[] = {std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::min() + 1,
                                        -65536,
                                        -1,
                                        0,
                                        1,
                                        7,
                                        8,
                                        65535,
                                        std::numeric_limits<std::int32_t>::max() - 1,
                                        std::numeric_limits<std::int32_t>::max()};
  if (in.ConsumeBool()) return in.PickValueInArray(kExtremes);
  return in.ConsumeIntegralInRange<std::int32_t>(-100, 400);
}

// The two values ending in .5 lie at the limits of a 32-bit integer: 2147483647.5 still fits when
// cut to 2147483647, but not when rounded up to 2147483648. NaN needs its own entry because it
// fails every ordered comparison, so a range check written as a rejection lets it through.
double FloatCoordinate(FuzzedDataProvider& in) {
  constexpr double kExtremes[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  2147483647.5,
                                  -2147483648.5,
                                  1e300,
                                  -0.5,
                                  0.5};
  // A third of the choices each: the special values, a double from the whole finite range, and a
  // coordinate with a fraction added, such as 7 + 0.25, which is the one likely to land inside the
  // image.
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return in.PickValueInArray(kExtremes);
    case 1:
      return in.ConsumeFloatingPoint<double>();
    default:
      return double(Coordinate(in)) + in.ConsumeProbability<double>();
  }
}

// Draws one shape or widget from the next bytes of the input. The corners, text and colour are
// read before the routine is chosen, so they use up input even where the chosen routine ignores
// them.
void DrawOne(FuzzedDataProvider& in, const Theme& theme, Image& image, const Image& other) {
  const std::int32_t x1 = Coordinate(in), y1 = Coordinate(in);
  const std::int32_t x2 = Coordinate(in), y2 = Coordinate(in);
  const auto byte = [&] { return in.ConsumeIntegral<std::uint8_t>(); };
  const std::string text = in.ConsumeRandomLengthString(64);
  const Colour colour = in.ConsumeIntegral<std::uint32_t>();
  // The range must grow with the cases: 10 is the one value that reaches the default, and a case
  // 11 would not be chosen until the upper bound is raised.
  switch (in.ConsumeIntegralInRange(0, 10)) {
    case 0: {
      const double a = FloatCoordinate(in), b = FloatCoordinate(in);
      const double c = FloatCoordinate(in), d = FloatCoordinate(in);
      DrawLine(image, a, b, c, d, colour,
               in.PickValueInArray({Shape::Line, Shape::Box, Shape::FilledBox}));
      break;
    }
    case 1:
      DrawText(image, FloatCoordinate(in), FloatCoordinate(in), text, colour);
      break;
    case 2:
      PutImage(image, x1, y1, other);
      break;
    case 3:
      DrawTextInBox(image, x1, y1, x2, y2, text, byte(), in.ConsumeRandomLengthString(4), colour);
      break;
    case 4:
      DrawKepletFrame(theme, image, x1, y1, x2, y2, text, byte());
      break;
    case 5:
      DrawBevel(theme, image, x1, y1, x2, y2, byte());
      break;
    case 6:
      DrawButton(theme, image, x1, y1, x2, y2, text, byte(), byte(), byte());
      break;
    case 7:
      DrawCheckBox(theme, image, x1, y1, x2, y2, text, byte(), byte());
      break;
    case 8:
      // The three further coordinates are independent of each other and of the box, so they may be
      // negative, huge or contradictory.
      DrawScrollBar(theme, image, x1, y1, x2, y2, Coordinate(in), Coordinate(in), Coordinate(in),
                    byte(), byte());
      break;
    case 9:
      DrawProgressBar(theme, image, x1, y1, x2, y2, Coordinate(in), byte());
      break;
    default:
      DrawShadowedText(image, x1, y1, text);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::int32_t bytesPerPixel = in.ConsumeBool() ? 4 : 2;
  Image image, other;
  // The target may be as small as one pixel. The source gets the same depth or the other one,
  // since 6 - 4 is 2 and 6 - 2 is 4, so PutImage meets equal and mixed depths. A failed set-up
  // traps, as these sizes are ordinary.
  if (!InitImage(image, in.ConsumeIntegralInRange(1, 300), in.ConsumeIntegralInRange(1, 300),
                 bytesPerPixel, 0xFF000000) ||
      !InitImage(other, in.ConsumeIntegralInRange(1, 64), in.ConsumeIntegralInRange(1, 64),
                 in.ConsumeBool() ? bytesPerPixel : 6 - bytesPerPixel, 0xFFFFFFFF))
    __builtin_trap();
  const Theme theme;
  // The steps share one image, so later ones draw over earlier ones. The loop stops when the input
  // runs out, since further steps would only repeat the provider's fallback values.
  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step)
    DrawOne(in, theme, image, other);
  // The bytes past a row's last pixel are the pitch's padding: a write
  // that runs off a row's end lands there before it leaves the buffer.
  const std::size_t used = std::size_t(image.width) * std::size_t(bytesPerPixel);
  // This relies on InitImage leaving the padding zero. A 16-bit image 5 wide uses bytes 0 to 9 of
  // a row, and those from 10 up to the pitch must still be 0; where the pixels fill the pitch
  // exactly, the inner loop has nothing to look at.
  for (std::int32_t y = 0; y < image.height; ++y)
    for (std::size_t i = used; i < std::size_t(image.rowPitch); ++i)
      if (image.Row(y)[i] != 0) __builtin_trap();
  return 0;
}
