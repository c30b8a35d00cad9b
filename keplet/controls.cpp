#include "keplet/controls.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "keplet/widgets.h"
#include "kernel/system.h"
#include "kernel/variables.h"
#include "script/timers.h"

namespace keplets {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Scroll bars and progress bars are always 13 rows high.
constexpr std::int64_t kBarBottom = 12;
constexpr std::uint8_t kSeveralLines = 0;
constexpr std::uint8_t kHorizontal = 0;

std::int32_t ClampToInt32(std::int64_t value) {
  return std::int32_t(std::clamp(value, kInt32Min, kInt32Max));
}

std::int32_t LengthOf(std::string_view text) {
  return std::int32_t(std::min<std::size_t>(text.size(), std::size_t(kInt32Max)));
}

// The digits of a number in the given base from the start of the text, up to
// the first character that is no digit of it; the value stops growing at the
// limit.
std::uint64_t ReadDigits(std::string_view text, unsigned base, std::uint64_t limit) {
  std::uint64_t value = 0;
  for (const char c : text) {
    unsigned digit = base;
    if (c >= '0' && c <= '9') {
      digit = unsigned(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = unsigned(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = unsigned(c - 'A' + 10);
    }
    if (digit >= base) break;
    value = value > (limit - digit) / base ? limit : value * base + digit;
  }
  return value;
}

struct ControlNumber {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

// Magnitudes stop at the limit; only a decimal number carries a sign.
ControlNumber ReadControlNumber(std::string_view text, std::uint64_t limit) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  if (text.front() == '&') {
    const char kind = text.size() > 1 ? text[1] : '\0';
    if (kind == 'H' || kind == 'h') return {false, ReadDigits(text.substr(2), 16, limit)};
    if (kind == 'O' || kind == 'o') return {false, ReadDigits(text.substr(2), 8, limit)};
    if (kind == 'B' || kind == 'b') return {false, ReadDigits(text.substr(2), 2, limit)};
    return {false, ReadDigits(text.substr(1), 8, limit)};
  }
  ControlNumber number;
  if (text.front() == '-' || text.front() == '+') {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  number.magnitude = ReadDigits(text, 10, limit);
  return number;
}

void StoreText(std::string& field, std::int32_t& length, std::string_view value) {
  length = LengthOf(value);
  field.assign(value.substr(0, kControlTextCapacity));
}

// The drawn caption: the first textLength characters of what the text holds.
std::string_view CaptionOf(const Control& control) {
  return std::string_view(control.text)
      .substr(0, std::size_t(std::max<std::int32_t>(control.textLength, 0)));
}

void PaintControl(const Theme& theme, Image& image, std::uint8_t hasCaption,
                  const Control& control) {
  // Computed wide and then held to the 32-bit range, so that a control
  // reaching past it is drawn as far as any image can show.
  const std::int64_t left = kClientLeft + control.x;
  const std::int64_t top = ClientTop(hasCaption) + control.y;
  const std::int32_t x1 = ClampToInt32(left);
  const std::int32_t y1 = ClampToInt32(top);
  const std::int32_t x2 = ClampToInt32(left + control.width);
  const std::int32_t y2 = ClampToInt32(top + control.height);
  const std::int32_t barBottom = ClampToInt32(top + kBarBottom);
  const std::string_view caption = CaptionOf(control);
  const auto value = std::uint8_t(control.value);
  const auto enabled = std::uint8_t(control.enabled);
  switch (control.type) {
    case kButton:
      DrawButton(theme, image, x1, y1, x2, y2, caption, value, enabled, kSeveralLines);
      break;
    case kCheckBox:
      DrawCheckBox(theme, image, x1, y1, x2, y2, caption, value, enabled);
      break;
    case kScrollBar:
      DrawScrollBar(theme, image, x1, y1, x2, barBottom, 0, 100, control.value, kHorizontal,
                    enabled);
      break;
    case kProgressBar:
      DrawProgressBar(theme, image, x1, y1, x2, barBottom, control.value, enabled);
      break;
    default:
      break;
  }
}

}  // namespace

std::int32_t ReadControlInteger(std::string_view text) {
  const ControlNumber number = ReadControlNumber(text, std::numeric_limits<std::uint32_t>::max());
  std::uint32_t bits = std::uint32_t(number.magnitude);
  if (number.negative) bits = 0u - bits;
  return std::int32_t(bits);
}

std::int64_t ReadControlInteger64(std::string_view text) {
  constexpr auto kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
  // One more for the minus side, so that the lowest 64-bit number reads whole.
  const ControlNumber probe = ReadControlNumber(text, kMax + 1);
  if (probe.negative) return std::int64_t(0u - probe.magnitude);
  return std::int64_t(std::min(probe.magnitude, kMax));
}

std::string ControlMatchKey(std::int32_t keplet, std::string_view name) {
  std::string key = std::to_string(keplet);
  key += ':';
  key += name;
  LowerCaseInPlace(key);
  return key;
}

std::uint32_t ControlTable::Add(Control control) {
  records_.push_back(std::move(control));
  const Control& added = records_.back();
  const std::uint32_t number = Count();
  numbersOfKeplet_[added.keplet].push_back(number);
  firstOfName_.try_emplace(
      ControlMatchKey(added.keplet,
                      std::string_view(added.name).substr(0, std::size_t(added.nameLength))),
      number);
  return number;
}

const std::vector<std::uint32_t>& ControlTable::OfKeplet(std::int32_t keplet) const {
  static const std::vector<std::uint32_t> kNone;
  const auto found = numbersOfKeplet_.find(keplet);
  return found == numbersOfKeplet_.end() ? kNone : found->second;
}

std::uint32_t ControlTable::FirstNamed(const std::string& matchKey) const {
  const auto found = firstOfName_.find(matchKey);
  return found == firstOfName_.end() ? 0 : found->second;
}

bool ControlTable::PictureIsCurrent(std::int32_t keplet,
                                    const ControlPicture::Canvas& canvas) const {
  if (!skipUnchangedPictures_) return false;
  const auto found = pictures_.find(keplet);
  if (found == pictures_.end()) return false;
  const ControlPicture& picture = found->second;
  if (!(picture.canvas == canvas)) return false;
  std::size_t drawn = 0;
  for (const std::uint32_t number : OfKeplet(keplet)) {
    const Control& c = Number(number);
    if (c.visible != 1) continue;
    if (drawn == picture.controls.size()) return false;
    const ControlPicture::Drawn& d = picture.controls[drawn++];
    if (d.number != number || d.type != c.type || d.x != c.x || d.y != c.y || d.width != c.width ||
        d.height != c.height || d.value != c.value || d.enabled != c.enabled ||
        d.caption != CaptionOf(c)) {
      return false;
    }
  }
  return drawn == picture.controls.size();
}

void ControlTable::RecordPicture(std::int32_t keplet, ControlPicture picture) {
  pictures_[keplet] = std::move(picture);
}

void CreateControl(System& system, std::int32_t keplet, std::int32_t program, std::string_view name,
                   std::int32_t type) {
  Control control;
  control.program = program;
  control.keplet = keplet;
  control.name.assign(name.substr(0, kControlNameCapacity));
  control.nameLength = std::min(LengthOf(name), kControlNameMatchLength);
  control.type = type;
  system.controls.Add(std::move(control));
  if (type == kTimerControl) CreateTimer(system, program, name);
}

void SetControlProperty(System& system, std::int32_t keplet, std::string_view name,
                        std::string_view property, std::string_view value) {
  ControlTable& table = system.controls;
  const std::uint32_t number = table.FirstNamed(ControlMatchKey(keplet, name));
  if (number == 0) return;
  Control& control = table.Number(number);
  if (control.type == kTimerControl) {
    SetTimerProperty(system, control.program,
                     std::string_view(control.name).substr(0, std::size_t(control.nameLength)),
                     property, value);
    return;
  }
  const std::string lowerProperty = LowerCase(property);
  if (lowerProperty == "x") {
    control.x = ReadControlInteger(value);
  } else if (lowerProperty == "y") {
    control.y = ReadControlInteger(value);
  } else if (lowerProperty == "width") {
    control.width = ReadControlInteger(value);
  } else if (lowerProperty == "height") {
    control.height = ReadControlInteger(value);
  } else if (lowerProperty == "visible") {
    control.visible = ReadControlInteger(value);
  } else if (lowerProperty == "enabled") {
    control.enabled = ReadControlInteger(value);
  } else if (lowerProperty == "value") {
    control.value = ReadControlInteger(value);
  } else if (lowerProperty == "text") {
    StoreText(control.text, control.textLength, value);
  } else if (lowerProperty == "integer1") {
    control.integer1 = std::int32_t(std::uint32_t(std::uint64_t(ReadControlInteger64(value))));
  } else if (lowerProperty == "integer2") {
    control.integer2 = std::int32_t(std::uint32_t(std::uint64_t(ReadControlInteger64(value))));
  } else if (lowerProperty == "string1") {
    StoreText(control.string1, control.string1Length, value);
  } else if (lowerProperty == "string2") {
    StoreText(control.string2, control.string2Length, value);
  }
}

void DrawControls(System& system, std::int32_t keplet) {
  KepletTable& keplets = system.keplets;
  if (keplet < 0 || keplet > keplets.HighestIndex()) return;
  const Keplet& owner = keplets.At(keplet);
  if (owner.image == nullptr) return;
  ControlTable& table = system.controls;
  const std::vector<std::uint32_t>& numbers = table.OfKeplet(keplet);
  if (numbers.empty()) return;
  const ControlPicture::Canvas canvas{owner.image.get(), keplets.DrawingCount(keplet),
                                      owner.hasCaption, system.theme};
  if (table.PictureIsCurrent(keplet, canvas)) return;

  ControlPicture picture{canvas, {}};
  for (const std::uint32_t number : numbers) {
    const Control& control = table.Number(number);
    if (control.visible != 1) continue;
    PaintControl(system.theme, *owner.image, owner.hasCaption, control);
    picture.controls.push_back(ControlPicture::Drawn{
        number, control.type, control.x, control.y, control.width, control.height, control.value,
        control.enabled, std::string(CaptionOf(control))});
  }
  table.RecordPicture(keplet, std::move(picture));
}

}  // namespace keplets
