#include "keplet/controls.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "base/int32.h"
#include "base/numbers.h"
#include "base/text.h"
#include "keplet/widgets.h"
#include "kernel/system.h"
#include "script/timers.h"

namespace keplets {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Scroll bars and progress bars are always 13 rows high.
constexpr std::int64_t kBarBottom = 12;
constexpr std::uint8_t kSeveralLines = 0;
constexpr std::uint8_t kHorizontal = 0;

std::int32_t LengthOf(std::string_view text) {
  return std::int32_t(std::min<std::size_t>(text.size(), std::size_t(kInt32Max)));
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

bool SameTheme(const Theme& a, const Theme& b) {
  static_assert(std::has_unique_object_representations_v<Theme>);
  return std::memcmp(&a, &b, sizeof(Theme)) == 0;
}

// Whether painting the visible controls again would leave every pixel as it
// is: nothing has drawn into the image since they were last painted, and the
// controls, the theme and the client origin are what they were then.
bool PictureIsCurrent(const ControlPicture& picture, const Keplet& owner, const Theme& theme,
                      const ControlTable& table, const std::vector<std::uint32_t>& numbers) {
  if (picture.image != owner.image.get() || picture.pixelWrites != owner.pixelWrites ||
      picture.hasCaption != owner.hasCaption || !SameTheme(picture.theme, theme)) {
    return false;
  }
  std::size_t drawn = 0;
  for (const std::uint32_t number : numbers) {
    const Control& c = table.Number(number);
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

std::string ControlMatchKey(std::int32_t keplet, std::string_view name) {
  std::string key = std::to_string(keplet);
  key += ':';
  key += name;
  LowerCaseInPlace(key);
  return key;
}

const std::vector<std::uint32_t>& ControlsOfKeplet(const ControlTable& table, std::int32_t keplet) {
  static const std::vector<std::uint32_t> kNone;
  const auto found = table.numbersOfKeplet.find(keplet);
  return found == table.numbersOfKeplet.end() ? kNone : found->second;
}

void CreateControl(System& system, std::int32_t keplet, std::int32_t program, std::string_view name,
                   std::int32_t type) {
  ControlTable& table = system.controls;
  Control& control = table.records.emplace_back();
  const std::uint32_t number = table.Count();
  control.program = program;
  control.keplet = keplet;
  control.name.assign(name.substr(0, kControlNameCapacity));
  control.nameLength = std::min(LengthOf(name), kControlNameMatchLength);
  control.type = type;
  table.numbersOfKeplet[keplet].push_back(number);
  table.firstOfName.try_emplace(
      ControlMatchKey(keplet,
                      std::string_view(control.name).substr(0, std::size_t(control.nameLength))),
      number);
  if (type == kTimerControl) CreateTimer(system, program, name);
}

void SetControlProperty(System& system, std::int32_t keplet, std::string_view name,
                        std::string_view property, std::string_view value) {
  ControlTable& table = system.controls;
  const auto found = table.firstOfName.find(ControlMatchKey(keplet, name));
  if (found == table.firstOfName.end()) return;
  Control& control = table.Number(found->second);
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
    control.integer1 = LowBits32(ReadControlInteger64(value));
  } else if (lowerProperty == "integer2") {
    control.integer2 = LowBits32(ReadControlInteger64(value));
  } else if (lowerProperty == "string1") {
    StoreText(control.string1, control.string1Length, value);
  } else if (lowerProperty == "string2") {
    StoreText(control.string2, control.string2Length, value);
  }
}

void DrawControls(System& system, std::int32_t keplet) {
  const KepletTable& keplets = system.keplets;
  if (keplet < 0 || keplet > keplets.HighestIndex()) return;
  const Keplet& owner = keplets.entries[std::size_t(keplet)];
  if (owner.image == nullptr) return;
  ControlTable& table = system.controls;
  const std::vector<std::uint32_t>& numbers = ControlsOfKeplet(table, keplet);
  if (numbers.empty()) return;
  ControlPicture& picture = table.pictures[keplet];
  if (table.skipUnchangedPictures &&
      PictureIsCurrent(picture, owner, system.theme, table, numbers)) {
    return;
  }

  picture.image = owner.image.get();
  picture.pixelWrites = owner.pixelWrites;
  picture.hasCaption = owner.hasCaption;
  picture.theme = system.theme;
  picture.controls.clear();
  for (const std::uint32_t number : numbers) {
    const Control& control = table.Number(number);
    if (control.visible != 1) continue;
    PaintControl(system.theme, *owner.image, owner.hasCaption, control);
    picture.controls.push_back(ControlPicture::Drawn{
        number, control.type, control.x, control.y, control.width, control.height, control.value,
        control.enabled, std::string(CaptionOf(control))});
  }
}

}  // namespace keplets
