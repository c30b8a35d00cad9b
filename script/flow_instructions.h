// The flow instructions that programs run most, inline, so that the slice
// loop carries them out without a call; the rest are in flow_instructions.cpp.
// Part of script/instructions.h, which includes it after what they use.
#pragma once

#include <cstdint>

#include "base/int32.h"

namespace keplets {

inline void ExecuteJump(Slice& slice, Operands operands) {
  CurrentProgram(slice).pc = static_cast<std::int32_t>(LabelAddress(slice, operands[0]));
  slice.budget = 0;
}

// LET of a "system." source.
void LetSystemVariable(Slice& slice, Operands operands);

inline void ExecuteLet(Slice& slice, Operands operands) {
  if (operands[1].NamesSystemVariable()) [[unlikely]]
    LetSystemVariable(slice, operands);
  else
    StoreLiteral(slice, operands[0], operands[1]);
}

inline void ExecuteAdd(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], WrappingAdd(x, y));
}

inline void ExecuteSub(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], WrappingSubtract(x, y));
}

inline void ExecuteMul(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], WrappingMultiply(x, y));
}

inline void ExecuteDiv(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  std::int32_t quotient = 0;
  if (y == -1)
    quotient = WrappingNegate(x);  // -2147483648 / -1 wraps to itself
  else if (y != 0)
    quotient = x / y;
  StoreInteger(slice, operands[0], quotient);
}

}  // namespace keplets
