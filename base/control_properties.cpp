#include "base/control_properties.h"

#include "base/text.h"

namespace keplets {

namespace {

// The property of the table's entry whose lower-case name `name` spells in any
// case. CSETV and CSET look their property up every time they run (a watch
// loop sets three a pass), so the length and the first letter are compared
// before any call.
template <typename Entry, std::size_t N>
auto FindNamed(const Entry (&table)[N], std::string_view name)
    -> std::optional<decltype(Entry::property)> {
  if (name.empty()) return std::nullopt;  // every entry has a name
  const char first = LowerCaseByte(name[0]);
  for (const Entry& entry : table)
    if (entry.name.size() == name.size() && entry.name[0] == first &&
        EqualsIgnoringCase(entry.name, name))
      return entry.property;
  return std::nullopt;
}

}  // namespace

std::optional<ControlProperty> FindControlProperty(std::string_view name) {
  return FindNamed(kControlProperties, name);
}

std::optional<TimerProperty> FindTimerProperty(std::string_view name) {
  return FindNamed(kTimerProperties, name);
}

}  // namespace keplets
