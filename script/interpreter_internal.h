// What the slice loop shares with the instruction handlers: the decoded form
// of an instruction and the operand operations on it.
//
// Every instruction names its variables, labels and numbers as text, so that
// running one means scoping names, looking them up and parsing numbers. The
// code text never changes once loaded, so each instruction is decoded once,
// the first time its position runs (and again only when a huge code has
// outgrown what is kept of it): its operands are read, its variable names
// scoped and lower-cased, its number literals recognised. A variable, once
// found, stays the first entry of its name for good (the store only grows),
// so its index is kept too; a miss is never kept, as a later DIMINT or DIMSTR
// can define the name. And the number last read from or written to a
// variable is kept with the exact text it came with: while the variable
// still holds that text, whoever wrote it, the number is known without
// reading the text again.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/integer_text.h"
#include "kernel/system.h"
#include "script/opcodes.h"

namespace keplets {

struct DecodeCache;

// One call of RunTimeSlice.
struct Slice {
  System& system;
  std::int32_t program;
  DecodeCache& cache;
  std::int32_t budget = 1;
};

// What an instruction uses of an operand on every run, kept small so that a
// long run of instructions stays in the processor's caches.
struct OperandState {
  std::int32_t variable = -1;  // the store entry, once found
  std::uint32_t memo = 0;      // 1 + index into the cache's memos, once found
  // Num: a number literal, worth `number`. Txt: a quoted literal. LET's
  // source: a "system." name.
  bool literal = false;
  std::uint8_t kindByte = 0;
  std::int32_t number = 0;
};

// The operand's texts, needed on a first lookup and by the instructions that
// work with text.
struct OperandText {
  std::string text;  // as read; for a mode character the lower-cased byte (or empty)
  // The store's name for it: the lower-cased scoped name; for LET's
  // "system." source the lower-cased source.
  std::string variableKey;
  std::string literalText;  // Txt: the text between the quotes
  std::string scopedName;   // Keplet: the program number, "." and the short name
};

struct Operand {
  OperandState& state;
  const OperandText& texts;
  const std::string& Text() const { return texts.text; }
};

// The operands of one instruction, in the order they were read.
class Operands {
 public:
  Operands(OperandState* states, const OperandText* texts) : states_(states), texts_(texts) {}
  Operand operator[](std::size_t i) const { return Operand{states_[i], texts_[i]}; }

 private:
  OperandState* states_;
  const OperandText* texts_;
};

using Handler = void (*)(Slice& slice, Operands operands);

struct DecodedInstruction {
  Handler handler = nullptr;  // null: no instruction; the program goes idle
  std::int32_t nextPc = 0;    // where reading the operands leaves the program counter
  std::uint32_t firstOperand = 0;
};

// A variable's number and the text it was read from or written as.
struct NumberMemo {
  ShortTextSnapshot text;
  std::int32_t number = 0;
  bool canonical = false;  // the text is IntegerToText(number)
};

struct DecodeCache {
  const char* codeData = nullptr;
  std::size_t codeSize = 0;
  std::uint32_t programNumber = 0;
  std::vector<std::uint32_t> slotOfPc;  // 1 + index into instructions; 0 = not decoded yet
  std::vector<DecodedInstruction> instructions;
  std::vector<OperandState> operandStates;  // parallel to operandTexts
  std::vector<OperandText> operandTexts;
  std::vector<NumberMemo> memos;
  std::unordered_map<std::int32_t, std::uint32_t> memoOfVariable;  // variable index to memo
  std::size_t decodedBytes = 0;  // what the decoded instructions take, roughly
};

// Found again at every use: an instruction may have grown the table.
inline Program& CurrentProgram(Slice& slice) {
  return slice.system.programs.entries[std::size_t(slice.program)];
}

// The first-time lookup of an operand's variable: its value, or null (and
// nothing kept) when the program has not defined it.
std::string* LookUpVariable(Slice& slice, Operand name);

// The value of the operand's variable, or null. Only good until the store
// next grows.
inline std::string* FindVariableValue(Slice& slice, Operand name) {
  if (name.state.variable >= 0) return &slice.system.variables.At(name.state.variable).value;
  return LookUpVariable(slice, name);
}

std::string VariableText(Slice& slice, Operand name);
std::string TextOperand(Slice& slice, Operand operand);
void StoreVariable(Slice& slice, Operand name, std::string value);

// Reads the variable's text into its memo.
std::int32_t RefreshMemo(NumberMemo& memo, const std::string& value,
                         const ShortTextSnapshot& snapshot);

inline std::int32_t VariableNumber(Slice& slice, Operand name) {
  const std::string* value = FindVariableValue(slice, name);
  if (!value) return 0;
  NumberMemo& memo = slice.cache.memos[name.state.memo - 1];
  const ShortTextSnapshot text = ShortTextSnapshot::Of(value->data(), value->size());
  if (text.size != ShortTextSnapshot::kNoText && text == memo.text) return memo.number;
  return RefreshMemo(memo, *value, text);
}

inline std::int32_t NumberOperand(Slice& slice, Operand operand) {
  return operand.state.literal ? operand.state.number : VariableNumber(slice, operand);
}

void StoreInteger(Slice& slice, Operand name, std::int32_t value);

// StoreInteger of a sum or difference into a variable that is also one of
// its terms, just read by NumberOperand (so its memo tells its text): a
// counter moving by a few steps has only its last digits changed in place.
inline void StoreIntoTerm(Slice& slice, Operand destination, Operand term, std::int32_t value) {
  const std::int32_t variable = term.state.variable;
  if (!term.state.literal && variable >= 0 && variable == destination.state.variable) {
    NumberMemo& memo = slice.cache.memos[term.state.memo - 1];
    const std::int64_t step = std::int64_t(value) - memo.number;
    if (memo.canonical && memo.number >= 0 && value >= 0 && step >= -9 && step <= 9) {
      std::string& text = slice.system.variables.At(variable).value;
      if (StepLastDigit(text, memo.text, static_cast<int>(step))) {
        memo.number = value;
        return;
      }
      if (StepDecimalText(text, static_cast<int>(step))) {
        memo.text = ShortTextSnapshot::Of(text.data(), text.size());
        memo.number = value;
        return;
      }
    }
  }
  StoreInteger(slice, destination, value);
}

// The handlers, one per instruction; HandlerOf in interpreter.cpp maps an Op to its own.
void ExecuteJump(Slice& slice, Operands operands);
void ExecuteHold(Slice& slice, Operands operands);
void ExecutePause(Slice& slice, Operands operands);
void ExecuteRun(Slice& slice, Operands operands);
void ExecuteKset(Slice& slice, Operands operands);
void ExecuteKopen(Slice& slice, Operands operands);
void ExecuteText(Slice& slice, Operands operands);
void ExecuteShape(Slice& slice, Operands operands);
void ExecuteRgb(Slice& slice, Operands operands);
void ExecutePace(Slice& slice, Operands operands);
void ExecuteCnew(Slice& slice, Operands operands);
void ExecuteCset(Slice& slice, Operands operands);
void ExecuteInk(Slice& slice, Operands operands);
void ExecuteCsetv(Slice& slice, Operands operands);
void ExecuteDimint(Slice& slice, Operands operands);
void ExecuteDimstr(Slice& slice, Operands operands);
void ExecuteLet(Slice& slice, Operands operands);
void ExecuteAdd(Slice& slice, Operands operands);
void ExecuteSub(Slice& slice, Operands operands);
void ExecuteMul(Slice& slice, Operands operands);
void ExecuteDiv(Slice& slice, Operands operands);
void ExecuteCat(Slice& slice, Operands operands);
void ExecuteKeys(Slice& slice, Operands operands);

}  // namespace keplets
