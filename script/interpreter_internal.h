// What the slice loop shares with the instruction handlers: the decoded form
// of an instruction and the operand operations on it.
//
// Every instruction names its variables, labels and numbers as text, so that
// running one means scoping names, looking them up and parsing numbers. The
// code text never changes once loaded, so each instruction is decoded once,
// the first time its position runs: its operands are read, its variable names
// scoped and lower-cased, its number literals recognised. A variable, once
// found, stays the first entry of its name for good (the store only grows),
// so its index is kept too; a miss is never kept, as a later DIMINT or DIMSTR
// can define the name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/opcodes.h"

namespace keplets {

struct System;
struct Program;

// One call of RunTimeSlice.
struct Slice {
  System& system;
  std::int32_t program;
  std::int32_t budget = 1;
};

struct DecodedOperand {
  std::string text;  // as read; for a mode character the lower-cased byte (or empty)
  std::uint8_t kindByte = 0;
  // The store's name for it (lower-cased scoped name; for LET's "system."
  // source the lower-cased source), and the entry once found.
  std::string variableKey;
  std::int32_t variable = -1;
  // Num: a number literal, worth `number`. Txt: a quoted literal, worth
  // `literalText`. LET's source: a "system." name.
  bool literal = false;
  std::int32_t number = 0;
  std::string literalText;
  std::string scopedName;  // Keplet: the program number, "." and the short name
};

using Handler = void (*)(Slice& slice, DecodedOperand* operands);

struct DecodedInstruction {
  Handler handler = nullptr;  // null: no instruction; the program goes idle
  std::int32_t nextPc = 0;    // where reading the operands leaves the program counter
  std::uint32_t firstOperand = 0;
};

struct DecodeCache {
  const char* codeData = nullptr;
  std::size_t codeSize = 0;
  std::uint32_t programNumber = 0;
  std::vector<std::uint32_t> slotOfPc;  // 1 + index into instructions; 0 = not decoded yet
  std::vector<DecodedInstruction> instructions;
  std::vector<DecodedOperand> operands;
};

Program& CurrentProgram(Slice& slice);

std::string VariableText(Slice& slice, DecodedOperand& name);
std::int32_t VariableNumber(Slice& slice, DecodedOperand& name);
std::int32_t NumberOperand(Slice& slice, DecodedOperand& operand);
std::string TextOperand(Slice& slice, DecodedOperand& operand);
void StoreVariable(Slice& slice, DecodedOperand& name, std::string value);
void StoreInteger(Slice& slice, DecodedOperand& name, std::int32_t value);

// The handlers, one per entry of kOpcodes.
void ExecuteJump(Slice& slice, DecodedOperand* operands);
void ExecuteHold(Slice& slice, DecodedOperand* operands);
void ExecutePause(Slice& slice, DecodedOperand* operands);
void ExecuteRun(Slice& slice, DecodedOperand* operands);
void ExecuteKset(Slice& slice, DecodedOperand* operands);
void ExecuteKopen(Slice& slice, DecodedOperand* operands);
void ExecuteText(Slice& slice, DecodedOperand* operands);
void ExecuteShape(Slice& slice, DecodedOperand* operands);
void ExecuteRgb(Slice& slice, DecodedOperand* operands);
void ExecutePace(Slice& slice, DecodedOperand* operands);
void ExecuteCnew(Slice& slice, DecodedOperand* operands);
void ExecuteCset(Slice& slice, DecodedOperand* operands);
void ExecuteInk(Slice& slice, DecodedOperand* operands);
void ExecuteCsetv(Slice& slice, DecodedOperand* operands);
void ExecuteDimint(Slice& slice, DecodedOperand* operands);
void ExecuteDimstr(Slice& slice, DecodedOperand* operands);
void ExecuteLet(Slice& slice, DecodedOperand* operands);
void ExecuteAdd(Slice& slice, DecodedOperand* operands);
void ExecuteSub(Slice& slice, DecodedOperand* operands);
void ExecuteMul(Slice& slice, DecodedOperand* operands);
void ExecuteDiv(Slice& slice, DecodedOperand* operands);
void ExecuteCat(Slice& slice, DecodedOperand* operands);
void ExecuteKeys(Slice& slice, DecodedOperand* operands);

}  // namespace keplets
