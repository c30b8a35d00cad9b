#include "base/control_properties.h"

#include "base/text.h"

namespace keplets {

std::optional<ControlProperty> FindControlProperty(std::string_view name) {
  for (const auto& entry : kControlProperties)
    if (EqualsIgnoringCase(entry.name, name)) return entry.property;
  return std::nullopt;
}

std::optional<TimerProperty> FindTimerProperty(std::string_view name) {
  for (const auto& entry : kTimerProperties)
    if (EqualsIgnoringCase(entry.name, name)) return entry.property;
  return std::nullopt;
}

}  // namespace keplets
