// The instructions that steer a program and compute: jumps, waiting, pacing,
// starting programs, defining and assigning variables, integer arithmetic and
// concatenation.
#include <cstdint>
#include <limits>
#include <string>

#include "kernel/system.h"
#include "kernel/variables.h"
#include "script/interpreter_internal.h"
#include "script/labels.h"
#include "script/programs.h"

namespace keplets {
namespace {

constexpr std::int32_t kBurstBudget = 1000;
constexpr std::int32_t kPauseSlices = 50;

// Sums, differences and products wrap modulo 2^32 like the 32-bit registers
// the programs were written for; unsigned arithmetic gives exactly that.
std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }

void Define(Slice& slice, DecodedOperand& name, const char* typeName) {
  std::string type = typeName;
  slice.system.variables.DefineVariable(name.variableKey, type, std::string());
}

}  // namespace

void ExecuteJump(Slice& slice, DecodedOperand* operands) {
  const std::uint32_t address = FindLabel(slice.system, slice.program, operands[0].text);
  CurrentProgram(slice).pc = static_cast<std::int32_t>(address);
  slice.budget = 0;
}

void ExecuteHold(Slice& slice, DecodedOperand*) {
  Program& program = CurrentProgram(slice);
  program.pc = static_cast<std::int32_t>(static_cast<std::uint32_t>(program.pc) - 2u);
}

void ExecutePause(Slice& slice, DecodedOperand*) { CurrentProgram(slice).wait = kPauseSlices; }

void ExecutePace(Slice& slice, DecodedOperand* operands) {
  slice.budget = operands[0].text == "a" ? kBurstBudget : 0;
}

void ExecuteRun(Slice& slice, DecodedOperand* operands) {
  const std::string path = VariableText(slice, operands[0]);
  LoadProgram(slice.system, path);
}

void ExecuteDimint(Slice& slice, DecodedOperand* operands) {
  Define(slice, operands[0], "integer");
}

void ExecuteDimstr(Slice& slice, DecodedOperand* operands) { Define(slice, operands[0], "string"); }

void ExecuteLet(Slice& slice, DecodedOperand* operands) {
  DecodedOperand& source = operands[1];
  if (!source.literal) {
    StoreVariable(slice, operands[0], source.text);
    return;
  }
  // A kernel variable, read by its full name.
  VariableStore& store = slice.system.variables;
  if (source.variable < 0) source.variable = store.FindIndex(source.variableKey);
  std::string value = source.variable >= 0 ? store.At(source.variable).value : std::string();
  StoreVariable(slice, operands[0], std::move(value));
}

void ExecuteAdd(Slice& slice, DecodedOperand* operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], Wrap(std::uint32_t(x) + std::uint32_t(y)));
}

void ExecuteSub(Slice& slice, DecodedOperand* operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], Wrap(std::uint32_t(x) - std::uint32_t(y)));
}

void ExecuteMul(Slice& slice, DecodedOperand* operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], Wrap(std::uint32_t(x) * std::uint32_t(y)));
}

void ExecuteDiv(Slice& slice, DecodedOperand* operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  std::int32_t quotient = 0;
  if (y == -1)
    quotient = Wrap(0u - std::uint32_t(x));  // -2147483648 / -1 wraps to itself
  else if (y != 0)
    quotient = x / y;
  StoreInteger(slice, operands[0], quotient);
}

void ExecuteCat(Slice& slice, DecodedOperand* operands) {
  std::string joined = TextOperand(slice, operands[1]);
  joined += TextOperand(slice, operands[2]);
  StoreVariable(slice, operands[0], std::move(joined));
}

}  // namespace keplets
