#include "keplet/keplets.h"

#include <limits>
#include <string>
#include <utility>

#include "base/text.h"
#include "keplet/compose.h"
#include "keplet/widgets.h"
#include "kernel/panic.h"
#include "kernel/system.h"

namespace keplets {

namespace {

// An extent that a 32-bit size cannot hold is one no image can have; 0 makes
// the facility refuse it like any other impossible image.
std::int32_t ExtentOrZero(std::int32_t from, std::int32_t to) {
  // Widened before subtracting: from -2000000000 to 2000000000 is 4000000000, which would overflow
  // 32 bits and here gives 0.
  const std::int64_t extent = std::int64_t(to) - std::int64_t(from);
  if (extent <= 0 || extent > std::numeric_limits<std::int32_t>::max()) return 0;
  return std::int32_t(extent);
}

bool IsKepletIndex(const KepletTable& table, std::int32_t index) {
  return index >= 0 && index <= table.HighestIndex();
}

}  // namespace

void NormaliseKepletName(std::string& name) {
  name = std::string(TrimBlanks(name));
  LowerCaseInPlace(name);
}

void CreateImageDC(System& system, std::string& name, std::int32_t width, std::int32_t height) {
  NormaliseKepletName(name);
  // The image has a failure of its own below.
  Keplet& entry = system.keplets.Add(name);
  // Past the image ceiling the facility has no memory left for it.
  const Image* screen = system.platform.Screen();
  if (screen == nullptr || system.keplets.ReserveImage(width, height, screen->bytesPerPixel))
    system.keplets.SetImage(system.keplets.HighestIndex(),
                            system.platform.CreateImage(width, height, 0xFF000000));
  entry.visible = 1;
  if (entry.image == nullptr) KernelPanicMessage(system, "Unable to create an image DC!");
}

void CreateKeplet(System& system, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, std::string& name, std::string_view title) {
  const std::int32_t width = ExtentOrZero(x1, x2);
  const std::int32_t height = ExtentOrZero(y1, y2);
  CreateImageDC(system, name, width, height);
  Keplet& entry = system.keplets.Edit(system.keplets.HighestIndex());
  entry.x1 = x1;
  entry.y1 = y1;
  entry.x2 = x2;
  entry.y2 = y2;
  if (title == kNoTitle) {
    entry.title.clear();
    entry.hasCaption = 0;
  } else {
    ChangeChargedText(system.memory, entry.title,
                      [&](std::string& text) { text = std::string(title); });
    entry.hasCaption = 1;
  }
  // By name, as every operation here: a second Keplet of an existing name
  // gets its frame drawn into the first one's image.
  Image* image = ImageDCForDrawing(system, name);
  if (image != nullptr) {
    DrawKepletFrame(system.theme, *image, 0, 0, width - 1, height - 1, entry.title,
                    entry.hasCaption);
  }
  ComposeKeplets(system);
}

// Null means either that no entry has the name or that its image could not be created.
Image* FindImageDC(System& system, std::string& name) {
  NormaliseKepletName(name);
  const std::int32_t index = system.keplets.FirstNamed(name);
  return index < 0 ? nullptr : system.keplets.At(index).image.get();
}

Image* ImageDCForDrawing(System& system, std::string& name) {
  NormaliseKepletName(name);
  return ImageDCForDrawingAt(system, system.keplets.FirstNamed(name));
}

Image* ImageDCForDrawingAt(System& system, std::int32_t index) {
  if (!IsKepletIndex(system.keplets, index)) return nullptr;
  return system.keplets.At(index).image.get();
}

// Returns 0 for an unknown name, which a caller cannot tell from entry 0.
std::int32_t FindKeplet(System& system, std::string& name) {
  NormaliseKepletName(name);
  const std::int32_t index = system.keplets.FirstNamed(name);
  return index < 0 ? 0 : index;
}

void ActivateKeplet(System& system, std::int32_t index) {
  KepletTable& table = system.keplets;
  // Only a Keplet that holds a position from 1 up can be raised; anything
  // else would break the one-position-per-Keplet rule of the list.
  if (!table.Raise(index)) return;

  std::string activeName = "System.OS.Display.Windows.Active";
  system.variables.SetVariable(activeName, std::to_string(index));
  std::string titleName = "System.OS.Display.Windows.Active.Name";
  system.variables.SetVariable(titleName, table.At(index).title);
}

void SetKepletProperty(System& system, std::int32_t index, std::string_view property,
                       std::string_view value) {
  if (!EqualsIgnoringCase(property, "visible")) return;
  if (!IsKepletIndex(system.keplets, index)) return;
  const std::string lowerValue = LowerCase(value);
  system.keplets.Edit(index).visible = (lowerValue == "0" || lowerValue == "false") ? 0 : 1;
  system.kernel.redraw = 1;
}

// Hidden Keplets count too; entries without a usable image add nothing.
std::uint64_t ImageMemoryTotal(const System& system) {
  std::uint64_t total = 0;
  for (const Keplet& entry : system.keplets.Entries()) {
    const ImageInfo info = GetImageInfo(entry.image.get());
    if (info.ok && info.size > 0) total += std::uint64_t(info.size);
  }
  return total;
}

}  // namespace keplets
