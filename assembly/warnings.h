// The assembler's warnings: mistakes that assemble and load without fault
// but fail silently when the program runs. Each rule has a name, by which a
// warning is shown and can be silenced.
#pragma once

#include <functional>
#include <memory>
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

// The rules that look at the whole program, fed twice with the same items
// in source order: first every item to Collect, then, after Prepare, every
// item to Check, which reports each warning as it finds it. Nothing of an
// item is kept but what the rules need to know of the program as a whole, so
// memory stays small beside the source.
class ProgramChecker {
 public:
  // A warning, and whether it is about the instruction before the item being
  // checked rather than the item itself.
  using Report = std::function<void(Diagnostic warning, bool aboutPrevious)>;
  explicit ProgramChecker(Report report);
  ~ProgramChecker();
  ProgramChecker(const ProgramChecker&) = delete;
  ProgramChecker& operator=(const ProgramChecker&) = delete;

  void Collect(const SourceItem& item);
  void Prepare();
  void Check(const SourceItem& item);
  // The warnings about the program as a whole.
  void Finish();
  // Whether the items checked now stand under a handler's label, so that a
  // warning about the last of them may follow at the next label.
  bool InHandler() const;

 private:
  class State;
  std::unique_ptr<State> state_;
};

// Every warning of the items, in source order: for tests of the rules alone.
std::vector<Diagnostic> CheckProgram(const std::vector<SourceItem>& items);

}  // namespace keplets::kps
