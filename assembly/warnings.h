// The assembler's warnings: mistakes that assemble and load without fault
// but fail silently when the program runs. Each rule has a name, by which a
// warning is shown and can be silenced.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembler.h"
#include "script/opcodes.h"

namespace keplets::kps {

// One operand as the source wrote it and as the program will read it.
struct SourceOperand {
  std::string bytes;  // what the code holds (a text operand keeps its quote marks)
  int column = 0;
  enum class Form { Bare, DoubleQuoted, SingleQuoted } form = Form::Bare;
};

// What the rules need of an assembled source, item by item in source order.
struct SourceItem {
  enum class Kind {
    Label,        // `name` is the label
    Instruction,  // `info` and `operands`
    Data,         // .bytes: code the rules cannot read
    RunOnMark,    // a comment that marks a run-on into the next label as meant
  };
  Kind kind = Kind::Instruction;
  int line = 0;
  int column = 0;
  std::string name;
  const OpcodeInfo* info = nullptr;
  std::vector<SourceOperand> operands;
};

struct WarningRule {
  std::string_view name;
  std::string_view summary;
};

// Every rule, in the order the guide lists them.
extern const std::vector<WarningRule> kWarningRules;
bool IsWarningRule(std::string_view name);

// Whether the comment text (after the semicolon) marks a run-on as meant:
// it begins with "runs on", in any letter case.
bool IsRunOnComment(std::string_view comment);

// The warnings of the rules that look at the whole program, in source order.
std::vector<Diagnostic> CheckProgram(const std::vector<SourceItem>& items);

}  // namespace keplets::kps
