// The instructions that steer a program and compute: jumps, waiting, pacing,
// starting programs, defining and assigning variables, integer arithmetic and
// concatenation.
#include <cstdint>
#include <string>

#include "base/int32.h"
#include "kernel/system.h"
#include "kernel/variables.h"
#include "script/interpreter_internal.h"
#include "script/labels.h"
#include "script/programs.h"

namespace keplets {
namespace {

constexpr std::int32_t kBurstBudget = 1000;
constexpr std::int32_t kPauseSlices = 50;

void Define(Slice& slice, Operand name, const char* typeName) {
  std::string type = typeName;
  slice.system.variables.DefineVariable(name.texts.variableKey, type, std::string());
}

}  // namespace

void ExecuteJump(Slice& slice, Operands operands) {
  const std::uint32_t address = FindLabel(slice.system, slice.program, operands[0].Text());
  CurrentProgram(slice).pc = static_cast<std::int32_t>(address);
  slice.budget = 0;
}

void ExecuteHold(Slice& slice, Operands) {
  Program& program = CurrentProgram(slice);
  program.pc = WrappingSubtract(program.pc, 2);
}

void ExecutePause(Slice& slice, Operands) { CurrentProgram(slice).wait = kPauseSlices; }

void ExecutePace(Slice& slice, Operands operands) {
  slice.budget = operands[0].Text() == "a" ? kBurstBudget : 0;
}

void ExecuteRun(Slice& slice, Operands operands) {
  const std::string path = VariableText(slice, operands[0]);
  LoadProgram(slice.system, path);
}

void ExecuteDimint(Slice& slice, Operands operands) { Define(slice, operands[0], "integer"); }

void ExecuteDimstr(Slice& slice, Operands operands) { Define(slice, operands[0], "string"); }

void ExecuteLet(Slice& slice, Operands operands) {
  const Operand source = operands[1];
  if (!source.state.literal) {
    StoreVariable(slice, operands[0], source.Text());
    return;
  }
  // A kernel variable, read by its full name.
  VariableStore& store = slice.system.variables;
  std::int32_t& found = source.state.variable;
  if (found < 0) found = store.FindIndex(source.texts.variableKey);
  std::string value = found >= 0 ? store.At(found).value : std::string();
  StoreVariable(slice, operands[0], std::move(value));
}

void ExecuteAdd(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  const std::int32_t sum = WrappingAdd(x, y);
  // The variable may stand as either term: x = x + 1 or x = 1 + x.
  StoreIntoTerm(slice, operands[0], operands[2].state.literal ? operands[1] : operands[2], sum);
}

void ExecuteSub(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreIntoTerm(slice, operands[0], operands[1], WrappingSubtract(x, y));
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
  if (y == -1)
    quotient = WrappingNegate(x);  // -2147483648 / -1 wraps to itself
  else if (y != 0)
    quotient = x / y;
  StoreInteger(slice, operands[0], quotient);
}

void ExecuteCat(Slice& slice, Operands operands) {
  std::string joined = TextOperand(slice, operands[1]);
  joined += TextOperand(slice, operands[2]);
  StoreVariable(slice, operands[0], std::move(joined));
}

}  // namespace keplets
