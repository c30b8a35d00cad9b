// The instructions that reach the Keplet manager: Keplets, controls and
// timers, drawing in the program's colour, and the typed keys.
#include <cstdint>
#include <string>

#include "base/int32.h"
#include "base/numbers.h"
#include "keplet/controls.h"
#include "keplet/keplets.h"
#include "kernel/system.h"
#include "platform/platform.h"
#include "script/instructions.h"
#include "script/programs.h"

namespace keplets {
namespace {

// Text and shapes are placed from this point of the image, whether or not the
// Keplet has a caption bar.
constexpr double kDrawingOriginX = 1.0;
// A program's point 0, 0 therefore lands at 1, 13 of the image. Text and both corners of a shape
// take the same shift, so they stay aligned with each other.
constexpr double kDrawingOriginY = 13.0;

// The Keplet a program means by one of its short names (the Desktop when it
// has none of that name): FindKeplet of the scoped name.
std::int32_t FindOwnKeplet(Slice& slice, Operand shortName) {
  const std::int32_t keplet = OwnKeplet(slice, shortName);
  return keplet < 0 ? 0 : keplet;
}

// ImageDCForDrawing of the variable's text.
Image* ImageNamedBy(Slice& slice, Operand name) {
  return ImageDCForDrawingAt(slice.system, KepletNamedBy(slice, name));
}

}  // namespace

void ExecuteKopen(Slice& slice, Operands operands) {
  const std::int32_t x = VariableNumber(slice, operands[0]);
  const std::int32_t y = VariableNumber(slice, operands[1]);
  const std::int32_t width = VariableNumber(slice, operands[2]);
  const std::int32_t height = VariableNumber(slice, operands[3]);
  const std::string title = VariableText(slice, operands[4]);
  const std::string shortName = VariableText(slice, operands[5]);
  // Corners far off any image still make a corner: added as 32-bit registers
  // do. CreateKeplet gives the name back normalised, as the program keeps it.
  std::string fullName = ScopedName(slice.system, slice.program, shortName);
  // The program gives a size, but the Keplet is created from two corners: x 10 and width 200 make
  // a right edge of 210.
  CreateKeplet(slice.system, x, y, WrappingAdd(x, width), WrappingAdd(y, height), fullName, title);
  // The variable that held the short name now holds the full one, which is the form ExecuteKeys
  // looks up without scoping it again.
  StoreVariable(slice, operands[5], std::move(fullName));
}

void ExecuteKset(Slice& slice, Operands operands) {
  const std::int32_t keplet = FindOwnKeplet(slice, operands[0]);
  SetKepletProperty(slice.system, keplet, operands[1].Text(), operands[2].Text());
}

void ExecuteText(Slice& slice, Operands operands) {
  const std::int32_t x = VariableNumber(slice, operands[0]);
  const std::int32_t y = VariableNumber(slice, operands[1]);
  const std::string_view text = VariableView(slice, operands[2]);
  Image* image = ImageNamedBy(slice, operands[3]);
  slice.system.platform.DrawText(image, x + kDrawingOriginX, y + kDrawingOriginY, text,
                                 CurrentProgram(slice).colour);
}

void ExecuteShape(Slice& slice, Operands operands) {
  const std::string_view mode = operands[0].Text();
  Image* image = ImageNamedBy(slice, operands[1]);
  const std::int32_t x1 = VariableNumber(slice, operands[2]);
  const std::int32_t y1 = VariableNumber(slice, operands[3]);
  const std::int32_t x2 = VariableNumber(slice, operands[4]);
  const std::int32_t y2 = VariableNumber(slice, operands[5]);
  const Shape shape = mode == "a" ? Shape::FilledBox : mode == "b" ? Shape::Box : Shape::Line;
  slice.system.platform.DrawLine(image, x1 + kDrawingOriginX, y1 + kDrawingOriginY,
                                 x2 + kDrawingOriginX, y2 + kDrawingOriginY,
                                 CurrentProgram(slice).colour, shape);
}

void ExecuteRgb(Slice& slice, Operands operands) {
  const std::int32_t red = VariableNumber(slice, operands[0]);
  const std::int32_t green = VariableNumber(slice, operands[1]);
  const std::int32_t blue = VariableNumber(slice, operands[2]);
  const auto isComponent = [](std::int32_t c) { return c >= 0 && c <= 255; };
  // One component out of range drops the whole instruction: 256, 0, 0 leaves the earlier colour in
  // place rather than clamping or wrapping it.
  if (!isComponent(red) || !isComponent(green) || !isComponent(blue)) return;
  // The alpha byte is always full. With each component at most 255, no sum carries into the next
  // byte: 255, 128, 0 gives 0xFFFF8000.
  CurrentProgram(slice).colour =
      0xFF000000u + std::uint32_t(red) * 65536u + std::uint32_t(green) * 256u + std::uint32_t(blue);
}

void ExecuteInk(Slice& slice, Operands operands) {
  const double number = TextToNumber(VariableText(slice, operands[0]));
  // An opaque colour exceeds the signed 32-bit range, so the number goes through 64 bits:
  // "&HFFFF0000" reads as 4294901760 and survives whole. A number too large even for 64 bits
  // becomes colour 0.
  const std::int64_t whole = RoundToInteger64(number).value_or(0);
  // Going through an unsigned type keeps the low bits of a negative number, so -65536 gives the
  // same 0xFFFF0000.
  CurrentProgram(slice).colour = static_cast<Colour>(static_cast<std::uint64_t>(whole));
}

void ExecuteCnew(Slice& slice, Operands operands) {
  const std::int32_t keplet = FindOwnKeplet(slice, operands[0]);
  // The kind is the operand's raw byte, not a number written in digits.
  CreateControl(slice.system, keplet, slice.program, operands[1].Text(), operands[2].KindByte());
}

void ExecuteCset(Slice& slice, Operands operands) {
  const std::int32_t keplet = FindOwnKeplet(slice, operands[0]);
  const std::uint32_t control = ControlNamed(slice, keplet, operands[1]);
  if (control != 0)
    SetPropertyOfControl(slice.system, control, operands[2].Text(), operands[3].Text());
}

void ExecuteCsetv(Slice& slice, Operands operands) {
  // A variable that holds an integer sets a whole-number property with its
  // number, its text unmade.
  const VariableValue* held = FindVariable(slice, operands[3]);
  std::int32_t whole = 0;
  if (held != nullptr && held->IntegerHeld(whole) &&
      slice.system.shortcuts.On(Shortcuts::kNumberProperties)) {
    const std::int32_t keplet = FindOwnKeplet(slice, operands[0]);
    const std::uint32_t control = ControlNamed(slice, keplet, operands[1]);
    if (control == 0 || SetWholePropertyOfControl(slice.system, control, operands[2].Text(), whole))
      return;
    SetPropertyOfControl(slice.system, control, operands[2].Text(), held->Text());
    return;
  }
  // Setting a property writes no variable: the view stays good.
  const std::string_view value = VariableView(slice, operands[3]);
  const std::int32_t keplet = FindOwnKeplet(slice, operands[0]);
  const std::uint32_t control = ControlNamed(slice, keplet, operands[1]);
  if (control != 0) SetPropertyOfControl(slice.system, control, operands[2].Text(), value);
}

void ExecuteKeys(Slice& slice, Operands operands) {
  const std::int32_t found = KepletNamedBy(slice, operands[0]);
  const std::int32_t keplet = found < 0 ? 0 : found;
  std::string keys = VariableText(slice, operands[1]);
  KepletTable& keplets = slice.system.keplets;
  if (keplet >= 0 && keplet <= keplets.HighestIndex()) {
    std::string& buffer = keplets.KeyBuffer(keplet);
    keys += buffer;
    buffer.clear();
  }
  StoreVariable(slice, operands[1], std::move(keys));
}

}  // namespace keplets
