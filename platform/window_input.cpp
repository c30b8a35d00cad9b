#include "platform/window_input.h"

#include <algorithm>

#include "base/int32.h"
#include "platform/console.h"

namespace keplets {
namespace {

// Rounds towards minus infinity, for b above 0. Plain division would turn -1 / 2 into 0 and put a
// point just left of the picture on column 0; this gives -1.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// The next code point of well-formed UTF-8 at text[pos], advancing pos; -1
// (advancing one byte) for a malformed, overlong or surrogate sequence.
std::int64_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto lead = std::uint8_t(text[pos]);
  int length = 0;
  std::uint32_t cp = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07u, minimum = 0x10000;
  } else {
    ++pos;
    return -1;
  }
  // A sequence cut off by the end of the text costs only its lead byte, so the bytes after it are
  // still decoded on their own.
  if (text.size() - pos < std::size_t(length)) {
    ++pos;
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const auto next = std::uint8_t(text[pos + std::size_t(i)]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    cp = (cp << 6) | (next & 0x3Fu);
  }
  // The bytes C1 81 give 0x41, below the two-byte minimum 0x80, so they do not pass as a second
  // spelling of "A".
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += std::size_t(length);
  return cp;
}

}  // namespace

std::string ExtendedKey(int scanCode) { return std::string{char(0xFF), char(scanCode)}; }

PictureRect FitPicture(std::int32_t areaWidth, std::int32_t areaHeight, std::int32_t pictureWidth,
                       std::int32_t pictureHeight) {
  if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return {};
  const std::int64_t aw = areaWidth, ah = areaHeight, pw = pictureWidth, ph = pictureHeight;
  const std::int64_t scale = std::min(aw / pw, ah / ph);
  std::int64_t w = 0, h = 0;
  if (scale >= 1) {
    w = pw * scale;
    h = ph * scale;
  } else if (aw * ph <= ah * pw) {  // the width is what limits
    w = aw;
    // At least one row, as a very flat picture would otherwise round to height 0 and count as
    // empty.
    h = std::max<std::int64_t>(1, ph * aw / pw);
  } else {
    h = ah;
    w = std::max<std::int64_t>(1, pw * ah / ph);
  }
  return PictureRect{std::int32_t((aw - w) / 2), std::int32_t((ah - h) / 2), std::int32_t(w),
                     std::int32_t(h)};
}

ScreenPoint WindowToScreen(const PictureRect& picture, std::int32_t pictureWidth,
                           std::int32_t pictureHeight, std::int32_t windowX, std::int32_t windowY) {
  const std::int64_t dx = std::int64_t(windowX) - picture.x;
  const std::int64_t dy = std::int64_t(windowY) - picture.y;
  if (picture.width <= 0 || picture.height <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
    return {ClampToInt32(dx), ClampToInt32(dy)};
  }
  // The products fit in 64 bits: dx stays below 2^32 in size and pictureWidth below 2^31. With 640
  // pixels shown 1280 wide, dx 3 gives column 1 and dx -1 gives column -1.
  return {ClampToInt32(FloorDivide(dx * pictureWidth, picture.width)),
          ClampToInt32(FloorDivide(dy * pictureHeight, picture.height))};
}

ScreenPoint PointerMapping::Map(const PictureRect& picture, std::int32_t pictureWidth,
                                std::int32_t pictureHeight, std::int32_t windowX,
                                std::int32_t windowY, bool remember) {
  const Input input{picture, pictureWidth, pictureHeight, windowX, windowY};
  if (remember && known_ && input == last_) return at_;
  at_ = WindowToScreen(picture, pictureWidth, pictureHeight, windowX, windowY);
  last_ = input;
  known_ = true;
  return at_;
}

void ButtonChanges::Record(std::int32_t bits, bool down, std::int32_t x, std::int32_t y) {
  const std::int32_t now = down ? (down_ | bits) : (down_ & ~bits);
  if (bits == 0 || now == down_) return;
  down_ = now;
  // Dropping the backlog leaves no button stuck, because the change pushed next carries the whole
  // button state, not a difference.
  if (waiting_.size() >= kLimit) waiting_.clear();
  waiting_.push_back({down_, x, y});
}

std::optional<ButtonChanges::Change> ButtonChanges::Next() {
  if (waiting_.empty()) return std::nullopt;
  const Change change = waiting_.front();
  waiting_.pop_front();
  return change;
}

void ButtonChanges::Clear() {
  down_ = 0;
  waiting_.clear();
}

std::vector<std::string> KeysFromTextInput(std::string_view utf8) {
  std::vector<std::string> keys;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::int64_t cp = NextCodePoint(utf8, pos);
    if (cp < 0) continue;
    const int byte = CodePointToCp437(std::uint32_t(cp));
    // Bytes below 32 are the control keys (a typed arrow symbol must not act
    // as Escape), and a lone 255 would read as the start of an extended key.
    if (byte < 32 || byte >= 255) continue;
    keys.emplace_back(1, char(byte));
  }
  return keys;
}

std::vector<std::string> KeysForBrowserKey(std::string_view key) {
  struct Named {
    std::string_view name;
    int byte;  // a one-byte key, or -1
    int scanCode;
  };
  // The same keys and texts as the window build's key-down table.
  static constexpr Named kNamed[] = {
      {"Enter", '\r', 0},  {"Backspace", '\b', 0}, {"Tab", '\t', 0},      {"Escape", 0x1B, 0},
      {"F1", -1, 59},      {"F2", -1, 60},         {"F3", -1, 61},        {"F4", -1, 62},
      {"F5", -1, 63},      {"F6", -1, 64},         {"F7", -1, 65},        {"F8", -1, 66},
      {"F9", -1, 67},      {"F10", -1, 68},        {"F11", -1, 133},      {"F12", -1, 134},
      {"ArrowUp", -1, 72}, {"ArrowDown", -1, 80},  {"ArrowLeft", -1, 75}, {"ArrowRight", -1, 77},
      {"Home", -1, 71},    {"End", -1, 79},        {"PageUp", -1, 73},    {"PageDown", -1, 81},
      {"Insert", -1, 82},  {"Delete", -1, 83},
  };
  for (const Named& named : kNamed) {
    if (key != named.name) continue;
    if (named.byte >= 0) return {std::string(1, char(named.byte))};
    return {ExtendedKey(named.scanCode)};
  }
  // Any other name is longer than one character; a typed character is one
  // code point, which may take up to four bytes of UTF-8.
  std::size_t pos = 0;
  // "Dead" stops here: decoding takes only the "D", leaving pos at 1 of 4.
  if (key.empty() || NextCodePoint(key, pos) < 0 || pos != key.size()) return {};
  return KeysFromTextInput(key);
}

}  // namespace keplets
