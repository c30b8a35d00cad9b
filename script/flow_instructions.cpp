// The instructions that steer a program and compute: jumps, waiting, pacing,
// starting programs, defining variables and concatenation (the jump,
// assignment and integer arithmetic are inline in flow_instructions.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/int32.h"
#include "kernel/system.h"
#include "script/instructions.h"
#include "script/programs.h"

namespace keplets {
namespace {

// RunSlice takes 1 off after the handler returns, so 1000 leaves 999 more instructions in this
// slice.
constexpr std::int32_t kBurstBudget = 1000;
// The wait is checked before the budget, so the pausing slice itself counts it down to 49, and the
// 50th call after it runs the next instruction.
constexpr std::int32_t kPauseSlices = 50;

}  // namespace

// The loop has already moved pc past the two opcode bytes, so from 7 it stands at 9 and goes back
// to 7.
void ExecuteHold(Slice& slice, Operands) {
  Program& program = CurrentProgram(slice);
  program.pc = WrappingSubtract(program.pc, 2);
}

void ExecutePause(Slice& slice, Operands) { CurrentProgram(slice).wait = kPauseSlices; }

// The burst lasts for this slice only, since each new slice starts with a budget of 1.
void ExecutePace(Slice& slice, Operands operands) {
  slice.budget = operands[0].Text() == "a" ? kBurstBudget : 0;
}

void ExecuteRun(Slice& slice, Operands operands) {
  const std::string path = VariableText(slice, operands[0]);
  LoadProgram(slice.system, path);
}

void ExecuteDimint(Slice& slice, Operands operands) {
  DefineProgramVariable(slice, operands[0], "integer");
}

void ExecuteDimstr(Slice& slice, Operands operands) {
  DefineProgramVariable(slice, operands[0], "string");
}

void LetSystemVariable(Slice& slice, Operands operands) {
  VariableValue* destination = FindVariable(slice, operands[0]);
  if (destination == nullptr) return;
  const VariableValue* source = FindVariable(slice, operands[1]);
  if (source == nullptr)
    destination->SetText(std::string_view());
  else if (slice.system.shortcuts.On(Shortcuts::kSharedLiterals))
    destination->SetFrom(*source);
  else
    destination->SetText(std::string_view(source->Text()));
}


// The views may point into the destination's own text, so nothing may be written before
// StoreJoined.
void ExecuteCat(Slice& slice, Operands operands) {
  const std::string_view s = TextOperand(slice, operands[1]);
  const std::string_view t = TextOperand(slice, operands[2]);
  StoreJoined(slice, operands[0], s, t);
}

}  // namespace keplets
