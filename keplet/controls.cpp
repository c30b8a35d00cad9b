#include "keplet/controls.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "base/control_properties.h"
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

// Capped before the narrowing, so a huge text cannot turn into a negative length.
std::int32_t LengthOf(std::string_view text) {
  return std::int32_t(std::min<std::size_t>(text.size(), std::size_t(kInt32Max)));
}

// Charged twice: the text and the caption its Keplet's picture keeps of it.
void StoreText(MemoryBudget& memory, std::string& field, std::int32_t& length,
               std::string_view value) {
  length = LengthOf(value);
  ChangeChargedText(
      memory, field, [&](std::string& text) { text.assign(value.substr(0, kControlTextCapacity)); },
      2);
}

// The drawn caption: the first textLength characters of what the text holds.
std::string_view CaptionOf(const Control& control) {
  // A negative length counts as 0; cast directly to size_t it would become huge and show the whole
  // text. substr itself stops at the end of the text when the length is larger than what is
  // stored.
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
  // The bars take this row as their bottom and ignore the control's height.
  const std::int32_t barBottom = ClampToInt32(top + kBarBottom);
  const std::string_view caption = CaptionOf(control);
  // Buttons and check boxes get only the low 8 bits, so a value of 256 is drawn as 0. The two bars
  // are passed control.value whole.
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
    // Timers and unknown types draw nothing, yet a visible one still takes an entry in the
    // recorded picture.
    default:
      break;
  }
}

}  // namespace

// The colon ends the index, so that Keplet 1 with name "2a" ("1:2a") and Keplet 12 with name "a"
// ("12:a") get different keys.
std::string ControlMatchKey(std::int32_t keplet, std::string_view name) {
  std::string key = std::to_string(keplet);
  key += ':';
  key += name;
  LowerCaseInPlace(key);
  return key;
}

std::uint32_t ControlTable::Add(Control control) {
  ++edits_;
  records_.push_back(std::move(control));
  const Control& added = records_.back();
  const std::uint32_t number = Count();
  numbersOfKeplet_[added.keplet].push_back(number);
  if (added.keplet >= 0) {
    if (hasControls_.size() <= std::size_t(added.keplet))
      hasControls_.resize(std::size_t(added.keplet) + 1, 0);
    if (hasControls_[std::size_t(added.keplet)] == 0) ++kepletsWithControls_;
    hasControls_[std::size_t(added.keplet)] = 1;
  }
  firstOfName_.try_emplace(
      ControlMatchKey(added.keplet,
                      std::string_view(added.name).substr(0, std::size_t(added.nameLength))),
      number);
  return number;
}

const std::vector<std::uint32_t>& ControlTable::OfKeplet(std::int32_t keplet) const {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::vector<std::uint32_t> kNone;
  const auto found = numbersOfKeplet_.find(keplet);
  return found == numbersOfKeplet_.end() ? kNone : found->second;
}

std::uint32_t ControlTable::FirstNamed(const std::string& matchKey) const {
  const auto found = firstOfName_.find(matchKey);
  return found == firstOfName_.end() ? 0 : found->second;
}

bool ControlTable::PictureIsCurrent(std::int32_t keplet, const ControlPicture::Canvas& canvas,
                                    bool edits) const {
  const auto found = pictures_.find(keplet);
  if (found == pictures_.end()) return false;
  const ControlPicture& picture = found->second;
  if (!(picture.canvas == canvas)) return false;
  if (edits && picture.edits == edits_) return true;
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
  if (drawn != picture.controls.size()) return false;
  picture.edits = edits_;
  return true;
}

void ControlTable::RecordPicture(std::int32_t keplet, ControlPicture picture) {
  picture.edits = edits_;
  pictures_[keplet] = std::move(picture);
}

void CreateControl(System& system, std::int32_t keplet, std::int32_t program, std::string_view name,
                   std::int32_t type) {
  // The record, its entries in the two indexes and its name in both.
  system.memory.Charge(3 * MemoryBudget::kRecordCost + sizeof(Control) +
                       2 * std::min(name.size(), kControlNameCapacity));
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
  const std::uint32_t number = FindControl(system, keplet, name);
  if (number != 0) SetPropertyOfControl(system, number, property, value);
}

std::uint32_t FindControl(const System& system, std::int32_t keplet, std::string_view name) {
  return system.controls.FirstNamed(ControlMatchKey(keplet, name));
}

namespace {

// The field of a whole-number property; null for a text.
std::int32_t Control::*WholeNumberField(ControlProperty property) {
  switch (property) {
    case ControlProperty::X:
      return &Control::x;
    case ControlProperty::Y:
      return &Control::y;
    case ControlProperty::Width:
      return &Control::width;
    case ControlProperty::Height:
      return &Control::height;
    case ControlProperty::Visible:
      return &Control::visible;
    case ControlProperty::Enabled:
      return &Control::enabled;
    case ControlProperty::Value:
      return &Control::value;
    case ControlProperty::Integer1:
      return &Control::integer1;
    case ControlProperty::Integer2:
      return &Control::integer2;
    default:
      return nullptr;
  }
}

// A whole number set to the value it has changes nothing, and is no edit.
void SetWholeNumber(ControlTable& table, std::uint32_t number, std::int32_t Control::*field,
                    std::int32_t to) {
  if (table.Number(number).*field != to) table.Edit(number).*field = to;
}

}  // namespace

void SetPropertyOfControl(System& system, std::uint32_t number, std::string_view property,
                          std::string_view value) {
  ControlTable& table = system.controls;
  const Control& control = table.Number(number);
  if (control.type == kTimerControl) {
    SetTimerProperty(system, control.program,
                     std::string_view(control.name).substr(0, std::size_t(control.nameLength)),
                     property, value);
    return;
  }
  const auto known = FindControlProperty(property);
  if (!known) return;
  if (std::int32_t Control::*field = WholeNumberField(*known)) {
    // The two integers take all 64 bits' reading, and keep its low 32.
    const bool wide = *known == ControlProperty::Integer1 || *known == ControlProperty::Integer2;
    SetWholeNumber(table, number, field,
                   wide ? LowBits32(ReadControlInteger64(value)) : ReadControlInteger(value));
    return;
  }
  Control& edited = table.Edit(number);
  switch (*known) {
    case ControlProperty::Text:
      StoreText(system.memory, edited.text, edited.textLength, value);
      break;
    case ControlProperty::String1:
      StoreText(system.memory, edited.string1, edited.string1Length, value);
      break;
    default:
      StoreText(system.memory, edited.string2, edited.string2Length, value);
      break;
  }
}

bool SetWholePropertyOfControl(System& system, std::uint32_t number, std::string_view property,
                               std::int32_t value) {
  ControlTable& table = system.controls;
  if (table.Number(number).type == kTimerControl) return false;
  const auto known = FindControlProperty(property);
  std::int32_t Control::*field = known ? WholeNumberField(*known) : nullptr;
  if (field == nullptr) return false;
  // Both readings of IntegerToText(value) give the value back.
  SetWholeNumber(table, number, field, value);
  return true;
}

namespace {

// What DrawControls paints the Keplet's controls over, or nothing when it
// paints nothing: no image, no controls, or their picture still current.
std::optional<ControlPicture::Canvas> CanvasToPaint(const System& system, std::int32_t keplet) {
  const KepletTable& keplets = system.keplets;
  if (keplet < 0 || keplet > keplets.HighestIndex()) return std::nullopt;
  const Keplet& owner = keplets.At(keplet);
  if (owner.image == nullptr) return std::nullopt;
  const ControlTable& table = system.controls;
  if (table.OfKeplet(keplet).empty()) return std::nullopt;
  // Only drawing that wrote a pixel advances the version: a program that
  // draws off its image every pass leaves the picture current.
  const ControlPicture::Canvas canvas{owner.image.get(), owner.image->changes.version,
                                      owner.hasCaption, system.theme};
  if (system.shortcuts.On(Shortcuts::kControlPictures) &&
      table.PictureIsCurrent(keplet, canvas, system.shortcuts.On(Shortcuts::kControlEdits)))
    return std::nullopt;
  return canvas;
}

}  // namespace

bool DrawControlsPaintsNothing(const System& system, std::int32_t keplet) {
  return !CanvasToPaint(system, keplet).has_value();
}

void DrawControls(System& system, std::int32_t keplet) {
  const std::optional<ControlPicture::Canvas> canvas = CanvasToPaint(system, keplet);
  if (!canvas) return;
  const Keplet& owner = system.keplets.At(keplet);
  ControlTable& table = system.controls;
  ControlPicture picture{*canvas, {}};
  for (const std::uint32_t number : table.OfKeplet(keplet)) {
    const Control& control = table.Number(number);
    if (control.visible != 1) continue;
    PaintControl(system.theme, *owner.image, owner.hasCaption, control);
    picture.controls.push_back(ControlPicture::Drawn{
        number, control.type, control.x, control.y, control.width, control.height, control.value,
        control.enabled, std::string(CaptionOf(control))});
  }
  picture.canvas.version = owner.image->changes.version;
  table.RecordPicture(keplet, std::move(picture));
}

}  // namespace keplets
