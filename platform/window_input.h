// What the backends that show the screen in a window of their own (the SDL
// window, the web page's canvas) share: where the picture sits in its area,
// the mapping of pointer positions back to screen pixels, the rows that
// changed since the last picture, typed text as code page 437 keys, and mouse
// presses latched until the main loop has seen them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace keplets {

// Where the picture sits in the window, in window pixels.
struct PictureRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PictureRect&) const = default;
};

// The picture scaled by the largest whole multiple that fits the area, or,
// when even one times does not fit, scaled down to fit; the aspect ratio is
// kept and the picture is centred. Empty when the area or picture is empty.
PictureRect FitPicture(std::int32_t areaWidth, std::int32_t areaHeight, std::int32_t pictureWidth,
                       std::int32_t pictureHeight);

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// The screen pixel under a window point. Points beside the picture map to
// pixels beside the screen (negative, or beyond its size), so a drag that
// leaves the picture keeps following the pointer.
ScreenPoint WindowToScreen(const PictureRect& picture, std::int32_t pictureWidth,
                           std::int32_t pictureHeight, std::int32_t windowX, std::int32_t windowY);

// One key per character of UTF-8 text input, as its code page 437 byte;
// characters that code page lacks, and malformed bytes, are dropped.
std::vector<std::string> KeysFromTextInput(std::string_view utf8);

// The key text of an extended key: 255 and the PC scan code.
std::string ExtendedKey(int scanCode);

// The keys of a browser key-down event, from its key value (the text a key
// types, or a name such as "Enter" or "F1"): the window build's key texts.
// Enter, Backspace, Tab and Escape as one byte; function and movement keys as
// 255 and the PC scan code; a typed character as its code page 437 byte.
// Empty for keys that type nothing the system knows (Shift, "Dead", a
// character that code page lacks ...).
std::vector<std::string> KeysForBrowserKey(std::string_view key);

// The rows from first to last (both included) in which the screen differs
// from the picture last shown, kept as a copy of the screen's pixels; empty
// (first > last) when none does. A shown picture of another size counts as
// all rows. The copy takes those rows afterwards, so that it equals the
// screen again.
struct RowSpan {
  std::int32_t first = 0;
  std::int32_t last = -1;
  bool Empty() const { return first > last; }
  bool operator==(const RowSpan&) const = default;
};
RowSpan TakeChangedRows(const Image& screen, std::vector<std::uint8_t>& shown);

// The mouse buttons as the main loop sees them. Events may come and go
// between two polls; a button that went down since the last poll reads as
// down once, even when it came up again before the poll, so that a quick
// click is never lost, and the poll after a press reports where the press
// was, so that a move right after it cannot carry the click elsewhere.
class LatchedButtons {
 public:
  struct Polled {
    std::int32_t buttons = 0;
    bool pressed = false;  // a press came since the last poll, at x, y
    std::int32_t x = 0;
    std::int32_t y = 0;
  };

  void Press(std::int32_t bits, std::int32_t x, std::int32_t y) {
    if (pressedSincePoll_ == 0) {
      pressX_ = x;
      pressY_ = y;
    }
    down_ |= bits;
    pressedSincePoll_ |= bits;
  }
  void Release(std::int32_t bits) { down_ &= ~bits; }
  void Clear() { down_ = pressedSincePoll_ = 0; }
  Polled Poll() {
    const Polled polled{down_ | pressedSincePoll_, pressedSincePoll_ != 0, pressX_, pressY_};
    pressedSincePoll_ = 0;
    return polled;
  }

 private:
  std::int32_t down_ = 0;
  std::int32_t pressedSincePoll_ = 0;
  std::int32_t pressX_ = 0;
  std::int32_t pressY_ = 0;
};

}  // namespace keplets
