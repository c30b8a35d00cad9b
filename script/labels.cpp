// Labels of every program in one table; a program index in front of each name
// keeps programs (and two loads of one file) apart.
#include "script/labels.h"

#include <string>

#include "kernel/system.h"
#include "kernel/variables.h"

namespace keplets {

namespace {

// A program index never holds "_", so the first "_" ends it.
std::string QualifiedName(std::int32_t program, std::string_view name) {
  std::string qualified = std::to_string(program);
  qualified += '_';
  qualified += name;
  return qualified;
}

}  // namespace

std::string LabelKey(std::int32_t program, std::string_view name) {
  std::string key = QualifiedName(program, name);
  LowerCaseInPlace(key);
  return key;
}

void RegisterLabel(System& system, std::int32_t program, std::string_view name,
                   std::uint32_t address) {
  system.labels.entries.push_back(Label{QualifiedName(program, name), address});
}

std::uint32_t FindLabel(const System& system, std::int32_t program, std::string_view name) {
  const LabelTable& table = system.labels;
  if (table.indexedCount > table.entries.size()) {
    table.firstOfName.clear();
    table.indexedCount = 0;
  }
  // The screen saver's labels are appended again at every load, so a walk over
  // all of them would slow every jump down for as long as the system runs.
  for (; table.indexedCount < table.entries.size(); ++table.indexedCount)
    table.firstOfName.try_emplace(LowerCase(table.entries[table.indexedCount].qualifiedName),
                                  table.indexedCount);
  const auto found = table.firstOfName.find(LabelKey(program, name));
  if (found == table.firstOfName.end()) return 0;
  return table.entries[found->second].address;
}

void StartHandler(System& system, std::int32_t program, std::string_view label,
                  HandlerCause cause) {
  if (program < 0 || program > system.programs.HighestIndex()) return;
  const std::uint32_t address = FindLabel(system, program, label);
  system.programs.entries[std::size_t(program)].pc = static_cast<std::int32_t>(address);
  if (system.observer != nullptr) system.observer->HandlerStarted(system, program, label, cause);
}

}  // namespace keplets
