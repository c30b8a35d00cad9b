// What the backends that show the screen in a window of their own (the SDL
// window, the web page's canvas) share: where the picture sits in its area,
// the mapping of pointer positions back to screen pixels, typed text as code
// page 437 keys, and the changes of the mouse buttons, kept until the main
// loop has seen each.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// WindowToScreen, worked out again only when the point or the picture's place
// changed since the last call: a backend polls the pointer every pass, and it
// mostly stays where it was. With `remember` false, worked out every call.
class PointerMapping {
 public:
  ScreenPoint Map(const PictureRect& picture, std::int32_t pictureWidth, std::int32_t pictureHeight,
                  std::int32_t windowX, std::int32_t windowY, bool remember);

 private:
  struct Input {
    PictureRect picture;
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    bool operator==(const Input&) const = default;
  };
  Input last_;
  ScreenPoint at_;
  bool known_ = false;
};

// One key per character of UTF-8 text input, as its code page 437 byte;
// characters that code page lacks, and malformed bytes, are dropped.
std::vector<std::string> KeysFromTextInput(std::string_view utf8);

// The key text of an extended key: 255 and the PC scan code.
std::string ExtendedKey(int scanCode);

// The window build's key texts of a browser key-down event, from its key
// value (the text it types, or a name such as "Enter" or "F1"); empty for
// keys that type nothing the system knows (Shift, "Dead", ...).
std::vector<std::string> KeysForBrowserKey(std::string_view key);

// The mouse buttons as the main loop sees them: every change waits for a poll
// of its own, with the pointer where it happened, so that a quick click still
// reads as down once and a move right after a press cannot carry it away.
// Positions are window pixels, mapped to the screen when polled.
class ButtonChanges {
 public:
  struct Change {
    std::int32_t buttons = 0;  // all buttons held after the change
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  // Past this many unseen changes they are only a backlog: the state stands.
  static constexpr std::size_t kLimit = 64;

  // A button going down (down true) or up at a point; no change when the
  // bits are already so.
  void Record(std::int32_t bits, bool down, std::int32_t x, std::int32_t y);
  // The oldest change no poll has seen yet, if any, and forgets it.
  std::optional<Change> Next();
  std::int32_t Down() const { return down_; }
  void Clear();

 private:
  std::int32_t down_ = 0;
  std::deque<Change> waiting_;
};

}  // namespace keplets
