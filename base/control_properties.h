// The properties a control and a timer have, by the names programs set them
// with: one list read by the Keplet manager, the timers and the assembler's
// warnings, so that what the assembler accepts is what the system does.
#pragma once

#include <optional>
#include <string_view>

namespace keplets {

enum class ControlProperty {
  X,
  Y,
  Width,
  Height,
  Visible,
  Enabled,
  Value,
  Text,
  Integer1,
  Integer2,
  String1,
  String2,
};

enum class TimerProperty { Enabled, Interval, Callback };

struct ControlPropertyName {
  std::string_view name;  // lower case; programs may write it in any case
  ControlProperty property;
};
inline constexpr ControlPropertyName kControlProperties[] = {
    {"x", ControlProperty::X},
    {"y", ControlProperty::Y},
    {"width", ControlProperty::Width},
    {"height", ControlProperty::Height},
    {"visible", ControlProperty::Visible},
    {"enabled", ControlProperty::Enabled},
    {"value", ControlProperty::Value},
    {"text", ControlProperty::Text},
    {"integer1", ControlProperty::Integer1},
    {"integer2", ControlProperty::Integer2},
    {"string1", ControlProperty::String1},
    {"string2", ControlProperty::String2},
};

struct TimerPropertyName {
  std::string_view name;  // lower case
  TimerProperty property;
};
inline constexpr TimerPropertyName kTimerProperties[] = {
    {"enabled", TimerProperty::Enabled},
    {"interval", TimerProperty::Interval},
    {"callback", TimerProperty::Callback},
};

// The property of the name in any letter case (A to Z), or nothing: a
// property the control or timer does not have, which setting ignores.
std::optional<ControlProperty> FindControlProperty(std::string_view name);
std::optional<TimerProperty> FindTimerProperty(std::string_view name);

}  // namespace keplets
