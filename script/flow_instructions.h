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

// DIV's quotient: 0 for a 0 divisor, cut towards zero otherwise.
constexpr std::int32_t Quotient(std::int32_t x, std::int32_t y) {
  if (y == -1) return WrappingNegate(x);  // -2147483648 / -1 wraps to itself
  return y == 0 ? 0 : x / y;
}

// destination := operation(first, second), both read before the store.
template <std::int32_t (*Operation)(std::int32_t, std::int32_t)>
inline void ExecuteArithmetic(Slice& slice, Operands operands) {
  const std::int32_t x = NumberOperand(slice, operands[1]);
  const std::int32_t y = NumberOperand(slice, operands[2]);
  StoreInteger(slice, operands[0], Operation(x, y));
}

inline void ExecuteAdd(Slice& slice, Operands operands) {
  ExecuteArithmetic<WrappingAdd>(slice, operands);
}
inline void ExecuteSub(Slice& slice, Operands operands) {
  ExecuteArithmetic<WrappingSubtract>(slice, operands);
}
inline void ExecuteMul(Slice& slice, Operands operands) {
  ExecuteArithmetic<WrappingMultiply>(slice, operands);
}
inline void ExecuteDiv(Slice& slice, Operands operands) {
  ExecuteArithmetic<Quotient>(slice, operands);
}

}  // namespace keplets
