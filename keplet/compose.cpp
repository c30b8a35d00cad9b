#include "keplet/compose.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/int32.h"
#include "keplet/controls.h"
#include "keplet/keplets.h"
#include "kernel/system.h"

namespace keplets {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The row under a Keplet's caption strip, counted from its top.
constexpr std::int64_t kCaptionBottom = 12;

bool StrictlyBetween(std::int64_t low, std::int64_t value, std::int64_t high) {
  return low < value && value < high;
}

bool IsKepletIndex(const KepletTable& table, std::int32_t index) {
  return index >= 0 && index <= table.HighestIndex();
}

// A new left (or top) edge for a Keplet of the given extent, moved as near to
// the wanted place as keeps both edges inside the 32-bit range; the extent is
// kept exactly.
std::int32_t PlaceEdge(std::int64_t wanted, std::int64_t extent) {
  const std::int64_t lowest = std::max(kInt32Min, kInt32Min - extent);
  const std::int64_t highest = std::min(kInt32Max, kInt32Max - extent);
  return std::int32_t(std::clamp(wanted, lowest, highest));
}

}  // namespace

void ComposeKeplets(System& system) {
  Platform& platform = system.platform;
  platform.LockScreen();
  const KepletTable& table = system.keplets;
  for (std::int32_t p = table.HighestIndex(); p >= 1; --p) {
    const std::int32_t k = table.zOrder[std::size_t(p)];
    const Keplet& keplet = table.At(k);
    if (keplet.visible != 1) continue;
    DrawControls(system, k);
    if (GetImageInfo(keplet.image.get()).ok) BlitKeplet(system, k);
  }
  platform.UnlockScreen(-1, -1);
}

void RedrawDesktop(System& system) {
  Platform& platform = system.platform;
  platform.LockScreen();
  const KepletTable& table = system.keplets;
  const std::int32_t desktop = table.FirstNamed("desktop");
  if (desktop >= 0) platform.PutImage(nullptr, 0, 0, table.At(desktop).image.get());
  ComposeKeplets(system);
  platform.UnlockScreen(-1, -1);
}

void BlitKeplet(System& system, std::int32_t index) {
  const KepletTable& table = system.keplets;
  if (!IsKepletIndex(table, index)) return;
  const Keplet& keplet = table.At(index);
  // By name: the first entry of the name supplies the pixels.
  const std::int32_t source = table.FirstNamed(keplet.name);
  if (source < 0) return;
  system.platform.PutImage(nullptr, keplet.x1, keplet.y1, table.At(source).image.get());
}

std::int32_t KepletAt(const System& system, std::int32_t x, std::int32_t y) {
  const KepletTable& table = system.keplets;
  const std::int32_t highest = table.HighestIndex();
  for (std::int32_t p = 1; p <= highest; ++p) {
    const std::int32_t k = table.zOrder[std::size_t(p)];
    const Keplet& keplet = table.At(k);
    if (keplet.visible == 1 && StrictlyBetween(keplet.x1, x, keplet.x2) &&
        StrictlyBetween(keplet.y1, y, keplet.y2)) {
      return k;
    }
  }
  return 0;
}

std::int32_t ControlAt(const System& system, std::int32_t x, std::int32_t y) {
  const KepletTable& table = system.keplets;
  const ControlTable& controls = system.controls;
  const std::int32_t highest = table.HighestIndex();
  for (std::int32_t p = 1; p <= highest; ++p) {
    const std::int32_t k = table.zOrder[std::size_t(p)];
    const Keplet& keplet = table.At(k);
    if (keplet.visible != 1) continue;
    const std::int64_t originX = std::int64_t(keplet.x1) + kClientLeft;
    const std::int64_t originY = std::int64_t(keplet.y1) + ClientTop(keplet.hasCaption);
    for (const std::uint32_t number : controls.OfKeplet(k)) {
      const Control& control = controls.Number(number);
      if (control.enabled != 1) continue;
      const std::int64_t left = originX + control.x;
      const std::int64_t top = originY + control.y;
      if (StrictlyBetween(left, x, left + control.width) &&
          StrictlyBetween(top, y, top + control.height)) {
        return std::int32_t(number);
      }
    }
  }
  return 0;
}

std::int32_t CaptionAt(System& system, std::int32_t x, std::int32_t y) {
  const KepletTable& table = system.keplets;
  const std::int32_t highest = table.HighestIndex();
  for (std::int32_t i = 1; i <= highest; ++i) {
    const Keplet& keplet = table.At(i);
    if (!StrictlyBetween(keplet.x1, x, keplet.x2) ||
        !StrictlyBetween(keplet.y1, y, std::int64_t(keplet.y1) + kCaptionBottom)) {
      continue;
    }
    if (keplet.hasCaption != 1) return 0;
    DragState& drag = system.drag;
    drag.dragging = 1;
    drag.draggedKeplet = i;
    drag.grabOffsetX = ClampToInt32(std::int64_t(x) - keplet.x1);
    drag.grabOffsetY = ClampToInt32(std::int64_t(y) - keplet.y1);
    return i;
  }
  return 0;
}

void DragStep(System& system, std::int32_t x, std::int32_t y, bool leftDown) {
  DragState& drag = system.drag;
  KepletTable& table = system.keplets;
  if (!leftDown) {
    drag.dragging = 0;
  } else if (IsKepletIndex(table, drag.draggedKeplet)) {
    Keplet& keplet = table.At(drag.draggedKeplet);
    const std::int64_t width = std::int64_t(keplet.x2) - keplet.x1;
    const std::int64_t height = std::int64_t(keplet.y2) - keplet.y1;
    // A pointer far enough off the screen would push an edge past the 32-bit
    // range; the Keplet stops at the range's end instead, whole.
    keplet.x1 = PlaceEdge(std::int64_t(x) - drag.grabOffsetX, width);
    keplet.y1 = PlaceEdge(std::int64_t(y) - drag.grabOffsetY, height);
    keplet.x2 = std::int32_t(keplet.x1 + width);
    keplet.y2 = std::int32_t(keplet.y1 + height);
  }
  system.kernel.redraw = 1;
}

}  // namespace keplets
