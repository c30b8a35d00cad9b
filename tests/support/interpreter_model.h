// The interpreter's plain model, for the twin tests of its caches.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "script/labels.h"

namespace keplets::testing {

// A plain reading of the slice loop and the flow instructions, with no cache
// of any kind, run side by side with the interpreter on random programs while
// the variables, labels and counters are changed from outside in between.
struct PlainModel {
  struct Entry {
    std::string code;
    std::int32_t pc = 0;
    std::int32_t wait = 0;
    std::uint32_t number = 0;
  };
  struct PlainVariable {
    std::string name;
    std::string value;
  };
  std::vector<Entry> programs;
  std::vector<PlainVariable> variables;
  std::vector<Label> labels;
  std::uint64_t cycles = 0;
  bool unsupported = false;  // met an instruction the model does not carry out

  std::int32_t FindVariable(const std::string& name) const {
    const std::string key = LowerCase(name);
    for (std::size_t i = 0; i < variables.size(); ++i)
      if (variables[i].name == key) return std::int32_t(i);
    return -1;
  }
  std::uint32_t FindLabelPlain(std::int32_t p, const std::string& name) const {
    const std::string key = LowerCase(std::to_string(p) + "_" + name);
    for (const Label& label : labels)
      if (LowerCase(label.qualifiedName) == key) return label.address;
    return 0;
  }
  std::string Scoped(std::int32_t p, const std::string& name) const {
    return std::to_string(programs[std::size_t(p)].number) + "." + name;
  }
  std::string Text(std::int32_t p, const std::string& name) const {
    const std::int32_t i = FindVariable(Scoped(p, name));
    return i < 0 ? std::string() : variables[std::size_t(i)].value;
  }
  std::int32_t Number(std::int32_t p, const std::string& t) const {
    if (NumberToText(TextToNumber(t)) == t) return RoundToInteger(TextToNumber(t));
    return RoundToInteger(TextToNumber(Text(p, t)));
  }
  void Store(std::int32_t p, const std::string& name, std::string value) {
    const std::int32_t i = FindVariable(Scoped(p, name));
    if (i >= 0) variables[std::size_t(i)].value = std::move(value);
  }

  // One time slice of program P, as the interpreter runs it.
  void Slice(std::int32_t p);
};

}  // namespace keplets::testing
