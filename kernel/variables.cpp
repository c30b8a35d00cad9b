#include "kernel/variables.h"

#include "base/text.h"

namespace keplets {

void VariableStore::DefineVariable(std::string_view name, std::string& type, std::string value) {
  type = LowerCase(TrimBlanks(type));
  const auto index = std::int32_t(entries_.size());
  entries_.push_back(Variable{LowerCase(name), type, std::move(value)});
  // Only the first entry of a name is ever reached, so a later one with the
  // same name leaves the index as it was.
  firstOfName_.try_emplace(entries_.back().name, index);
}

std::int32_t VariableStore::FindIndex(std::string_view lowerName) const {
  // Heterogeneous lookup needs C++20 transparent hashing; a temporary string
  // here is cheap next to the text work every caller does anyway.
  const auto it = firstOfName_.find(std::string(lowerName));
  return it == firstOfName_.end() ? -1 : it->second;
}

std::int32_t VariableStore::SetVariable(std::string& name, std::string value) {
  LowerCaseInPlace(name);
  const std::int32_t index = FindIndex(name);
  if (index < 0) return 0;
  entries_[std::size_t(index)].value = std::move(value);
  return 1;
}

std::string VariableStore::GetVariable(std::string& name) const {
  LowerCaseInPlace(name);
  const std::int32_t index = FindIndex(name);
  if (index < 0) return std::string();
  return entries_[std::size_t(index)].value;
}

}  // namespace keplets
