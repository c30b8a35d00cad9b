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
  // What the controls were painted over and with.
  struct Canvas {
    const Image* image = nullptr;  // null: nothing painted yet
    std::uint64_t version = 0;     // the image's change version after the painting
    std::uint8_t hasCaption = 0;
    Theme theme;
    bool operator==(const Canvas&) const = default;
  };
  Canvas canvas;
  std::vector<Drawn> controls;  // the visible ones, in drawing order
  // The table's Edits() when the controls were last found as drawn here.
  mutable std::uint64_t edits = 0;
};

class ControlTable {
 public:
  // Appends the record and indexes it by its Keplet and by its match name;
  // the one way controls come in. Returns the new control number.
  std::uint32_t Add(Control control);

  std::uint32_t Count() const { return std::uint32_t(records_.size()); }
  const std::vector<Control>& Records() const { return records_; }  // number n is record n - 1
  const Control& Number(std::uint32_t n) const { return records_[n - 1]; }
  // The record, to be changed: every change goes through here and is counted.
  Control& Edit(std::uint32_t n) {
    ++edits_;
    return records_[n - 1];
  }
  // Grows with every control added or changed (a property set to the value
  // it had is no change), so that a picture can tell that nothing of its
  // controls changed without looking at them.
  std::uint64_t Edits() const { return edits_; }
  // The numbers of a Keplet's controls, ascending (empty when it has none),
  // so that drawing and hit testing one Keplet does not walk every control.
  const std::vector<std::uint32_t>& OfKeplet(std::int32_t keplet) const;
  // Whether OfKeplet(keplet) is not empty, without the lookup: most Keplets
  // have no controls, and composition asks for every one every pass.
  bool HasControls(std::int32_t keplet) const {
    return keplet >= 0 && std::size_t(keplet) < hasControls_.size() &&
           hasControls_[std::size_t(keplet)] != 0;
  }
  // How many Keplets have controls: it grows when one gets its first (a
  // Keplet never loses its controls).
  std::uint32_t KepletsWithControls() const { return kepletsWithControls_; }
  // The first control of a match key (ControlMatchKey), the only record that
  // a lookup by name can reach; 0 when there is none.
  std::uint32_t FirstNamed(const std::string& matchKey) const;

  // Whether painting the Keplet's visible controls as they are now onto the
  // canvas would give the picture painted last. With Shortcuts::kControlEdits
  // (`edits`), a picture of the same canvas is current unlooked-at while no
  // control was added or changed since it was last found current.
  bool PictureIsCurrent(std::int32_t keplet, const ControlPicture::Canvas& canvas,
                        bool edits) const;
  // What DrawControls has just painted into the Keplet's image.
  void RecordPicture(std::int32_t keplet, ControlPicture picture);

 private:
  std::vector<Control> records_;
  std::unordered_map<std::int32_t, std::vector<std::uint32_t>> numbersOfKeplet_;
  std::vector<std::uint8_t> hasControls_;  // by Keplet index
  std::unordered_map<std::string, std::uint32_t> firstOfName_;
  std::unordered_map<std::int32_t, ControlPicture> pictures_;  // keyed by Keplet index
  std::uint64_t edits_ = 0;
  std::uint32_t kepletsWithControls_ = 0;
};

void CreateControl(System& system, std::int32_t keplet, std::int32_t program, std::string_view name,
                   std::int32_t type);
void SetControlProperty(System& system, std::int32_t keplet, std::string_view name,
                        std::string_view property, std::string_view value);
// The two halves of it: the number of the first control of the Keplet and
// name (0 for none), which stays the answer for good once found; and the
// property of that control (a timer's, for a timer control) set.
std::uint32_t FindControl(const System& system, std::int32_t keplet, std::string_view name);
void SetPropertyOfControl(System& system, std::uint32_t number, std::string_view property,
                          std::string_view value);
// SetPropertyOfControl with the value's text (IntegerToText), where the
// property is a whole number of a control that is no timer; false, with
// nothing done, for any other.
bool SetWholePropertyOfControl(System& system, std::uint32_t number, std::string_view property,
                               std::int32_t value);
void DrawControls(System& system, std::int32_t keplet);
// Whether DrawControls would paint nothing now: no image, no controls, or
// their picture current.
bool DrawControlsPaintsNothing(const System& system, std::int32_t keplet);

// The lookup key of a Keplet index and a control name: the index, then the
// name lower-cased (A to Z only).
std::string ControlMatchKey(std::int32_t keplet, std::string_view name);

}  // namespace keplets
