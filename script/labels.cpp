// Labels of every program in one table; a program index in front of each name
// keeps programs (and two loads of one file) apart.
#include "script/labels.h"

#include <string>
#include <utility>

#include "base/text.h"
#include "kernel/system.h"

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

void LabelTable::Add(Label label) {
  // Twice the name: the entry and its node in the index of names.
  if (budget_) budget_->Charge(RecordBytes(sizeof(Label)) + 2 * TextBytes(label.qualifiedName));
  // The screen saver's labels are appended again at every load, so a walk over
  // all of them would slow every jump down for as long as the system runs.
  firstOfName_.try_emplace(LowerCase(label.qualifiedName), entries_.size());
  entries_.push_back(std::move(label));
}

std::uint32_t LabelTable::AddressOf(const std::string& key) const {
  const auto found = firstOfName_.find(key);
  return found == firstOfName_.end() ? 0 : entries_[found->second].address;
}

void RegisterLabel(System& system, std::int32_t program, std::string_view name,
                   std::uint32_t address) {
  system.labels.Add(Label{QualifiedName(program, name), address});
}

std::uint32_t FindLabel(const System& system, std::int32_t program, std::string_view name) {
  return system.labels.AddressOf(LabelKey(program, name));
}

void StartHandler(System& system, std::int32_t program, std::string_view label,
                  HandlerCause cause) {
  if (program < 0 || program > system.programs.HighestIndex()) return;
  const std::uint32_t address = FindLabel(system, program, label);
  system.programs.entries[std::size_t(program)].pc = static_cast<std::int32_t>(address);
  if (system.observer != nullptr) system.observer->HandlerStarted(system, program, label, cause);
}

}  // namespace keplets
