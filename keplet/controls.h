// Controls: buttons, check boxes, scroll bars, progress bars and timers on Keplets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/display.h"

namespace keplets {

struct System;

inline constexpr std::size_t kControlNameCapacity = 128;
inline constexpr std::int32_t kControlNameMatchLength = 64;
inline constexpr std::size_t kControlTextCapacity = 32768;

// Where a control's x and y count from inside its Keplet's image: one column
// in, and below the caption bar when there is one. Drawing and hit testing
// both place controls by it.
inline constexpr std::int64_t kClientLeft = 1;
inline constexpr std::int64_t ClientTop(std::uint8_t hasCaption) {
  return hasCaption == 1 ? 12 : 1;
}

enum ControlType : std::int32_t {
  kTimerControl = 0,
  kButton = 1,
  kCheckBox = 2,
  kScrollBar = 5,
  kProgressBar = 9,
};

struct Control {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t keplet = 0;
  std::int32_t program = 0;
  std::string name;             // at most 128 bytes, as given
  std::int32_t nameLength = 0;  // at most 64: the part that lookups compare
  std::int32_t type = 0;
  std::int32_t visible = 0;
  std::int32_t enabled = 0;
  std::int32_t value = 0;
  std::string text;             // at most 32,768 bytes
  std::int32_t textLength = 0;  // length of the value last given
  std::int32_t integer1 = 0;
  std::int32_t integer2 = 0;
  std::string string1;
  std::int32_t string1Length = 0;
  std::string string2;
  std::int32_t string2Length = 0;
};

// What DrawControls last painted into one Keplet's image: everything the
// painting depends on. Painting only sets pixels to colours that do not depend
// on what the image held, so painting the same controls again over an image
// that nothing else has written to since changes no pixel, and is skipped.
struct ControlPicture {
  struct Drawn {
    std::uint32_t number = 0;
    std::int32_t type = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t value = 0;
    std::int32_t enabled = 0;
    std::string caption;
  };
  const Image* image = nullptr;  // null: nothing painted yet
  std::uint64_t pixelWrites = 0;
  std::uint8_t hasCaption = 0;
  Theme theme;
  std::vector<Drawn> controls;  // the visible ones, in drawing order
};

struct ControlTable {
  std::vector<Control> records;  // control number n is records[n - 1]
  // The numbers of each Keplet's controls, ascending, so that drawing and hit
  // testing one Keplet does not walk every control of the system.
  std::unordered_map<std::int32_t, std::vector<std::uint32_t>> numbersOfKeplet;
  // The first control number of each Keplet index and lower-cased match name
  // (ControlMatchKey), the only record that a lookup by name can reach.
  std::unordered_map<std::string, std::uint32_t> firstOfName;
  // Keyed by Keplet index.
  std::unordered_map<std::int32_t, ControlPicture> pictures;
  // When false, DrawControls paints every time and ignores what it painted
  // before: the plain behaviour that the shortcut must match pixel for pixel.
  bool skipUnchangedPictures = true;
  std::uint32_t Count() const { return std::uint32_t(records.size()); }
  Control& Number(std::uint32_t n) { return records[n - 1]; }
  const Control& Number(std::uint32_t n) const { return records[n - 1]; }
};

void CreateControl(System& system, std::int32_t keplet, std::int32_t program, std::string_view name,
                   std::int32_t type);
void SetControlProperty(System& system, std::int32_t keplet, std::string_view name,
                        std::string_view property, std::string_view value);
void DrawControls(System& system, std::int32_t keplet);

// The control numbers of a Keplet in ascending order (empty when it has none).
const std::vector<std::uint32_t>& ControlsOfKeplet(const ControlTable& table, std::int32_t keplet);
// The lookup key of a Keplet index and a control name: the index, then the
// name lower-cased (A to Z only).
std::string ControlMatchKey(std::int32_t keplet, std::string_view name);

}  // namespace keplets
