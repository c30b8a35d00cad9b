// The instructions that steer a program and compute: jumps, waiting, pacing,
// starting programs, defining and assigning variables, integer arithmetic and
// concatenation.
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

// A label that is not found gives address 0, which leaves the program idle. The zero budget ends
// the slice even after a burst was granted.
void ExecuteJump(Slice& slice, Operands operands) {
  CurrentProgram(slice).pc = static_cast<std::int32_t>(LabelAddress(slice, operands[0]));
  slice.budget = 0;
}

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

// Any other source is stored as its literal text, even if it spells a program variable's name.
void ExecuteLet(Slice& slice, Operands operands) {
  const Operand source = operands[1];
  if (source.NamesSystemVariable())
    StoreVariable(slice, operands[0], SystemVariableText(slice, source));
  else
    StoreVariable(slice, operands[0], source.Text());
}

// Both terms are read before the store, so the destination may be one of them; an undefined
// variable counts as 0.
void ExecuteAdd(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], WrappingAdd(x, y));
}

void ExecuteSub(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], WrappingSubtract(x, y));
}

void ExecuteMul(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], WrappingMultiply(x, y));
}

void ExecuteDiv(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  std::int32_t quotient = 0;
  // Dividing the lowest value by -1 overflows in C++, hence the negation; a zero divisor leaves 0,
  // and -7 / 2 gives -3.
  if (y == -1)
    quotient = WrappingNegate(x);  // -2147483648 / -1 wraps to itself
  else if (y != 0)
    quotient = x / y;
  StoreInteger(slice, operands[0], quotient);
}

// The views may point into the destination's own text, so nothing may be written before
// StoreJoined.
void ExecuteCat(Slice& slice, Operands operands) {
  const std::string_view s = TextOperand(slice, operands[1]);
  const std::string_view t = TextOperand(slice, operands[2]);
  StoreJoined(slice, operands[0], s, t);
}

}  // namespace keplets
