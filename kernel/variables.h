// The system variable store: one table of named text variables. Names are held
// lower-cased (A to Z only), types trimmed and lower-cased, values as given.
// Only the first entry of a name can be reached; nothing is ever removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keplets {

struct Variable {
  std::string name;
  std::string type;
  std::string value;
};

class VariableStore {
 public:
  // Appends an entry; normalises the caller's type text in place.
  void DefineVariable(std::string_view name, std::string& type, std::string value);
  // Lower-cases the caller's name; 1 and the value stored on a hit, 0 on a miss.
  std::int32_t SetVariable(std::string& name, std::string value);
  // Lower-cases the caller's name; the value, or the empty text on a miss.
  std::string GetVariable(std::string& name) const;

  // Index of the first entry whose name equals the already lower-cased name,
  // or -1. Once found, an index stays the answer for that name for good.
  std::int32_t FindIndex(std::string_view lowerName) const;

  std::int32_t HighestIndex() const { return std::int32_t(entries_.size()) - 1; }
  const std::vector<Variable>& Entries() const { return entries_; }
  Variable& At(std::int32_t index) { return entries_[std::size_t(index)]; }
  const Variable& At(std::int32_t index) const { return entries_[std::size_t(index)]; }

 private:
  std::vector<Variable> entries_;
  // The first entry of each name.
  std::unordered_map<std::string, std::int32_t> firstOfName_;
};

}  // namespace keplets
