// The interpreter's decoded code: each instruction's operands read once, the
// first time its position runs, with its variables and labels found on first use.
// Instructions name everything as text, and a loaded code never changes.
//
// A variable or label once found stays the first of its name (the tables only
// grow), so where it is is kept; a miss is kept only while its table has not
// grown. The handlers see none of this (script/instructions.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/memory_budget.h"
#include "kernel/variables.h"
#include "script/opcodes.h"

namespace keplets {

struct Program;
struct System;
struct Slice;
class Operands;
using Handler = void (*)(Slice& slice, Operands operands);
// The handler of each instruction, by its Op: the interpreter's, handed to
// the decoder, so that the decoder needs nothing of the handlers.
using HandlerTable = std::array<Handler, kOpcodeCount>;

// How an operand is read, settled when its instruction is decoded.
enum class OperandForm : std::uint8_t {
  Plain,       // used as its text: a label, a literal text, a Keplet name, a mode, a kind byte
  Variable,    // the name of one of the program's variables
  Literal,     // a number operand's number literal, a text operand's quoted literal
  SystemName,  // LET's source naming a "system." variable
  Label,       // a label of the program, not found yet
  FoundLabel,  // a label of the program, found at the address `number` holds
};

// What an instruction uses of an operand on every run, kept small so that a
// long run of instructions stays in the processor's caches.
struct OperandState {
  // The operand as read, in the decoded code's own copy of the code text; a
  // mode character lower-cased (or empty past the end).
  const char* textData = nullptr;
  VariableValue* value = nullptr;  // the variable's value in the store, once found
  std::uint32_t textSize = 0;
  std::int32_t missedAt = -1;  // the store's (or label table's) count of entries at the last miss
  std::int32_t number = 0;     // a number literal's value; a found label's address
  OperandForm form = OperandForm::Plain;
  std::uint8_t kindByte = 0;

  std::string_view Text() const { return {textData, textSize}; }
};

struct DecodedInstruction {
  Handler handler = nullptr;  // null: no instruction; the program goes idle
  std::int32_t nextPc = 0;    // where reading the operands leaves the program counter
  std::uint32_t firstOperand = 0;
};

// One program's decoded instructions, by position in its code text.
class DecodedCode {
 public:
  // What it holds is charged to the budget, when there is one, and given
  // back when it is dropped.
  DecodedCode(const Program& program, MemoryBudget* budget);
  ~DecodedCode();
  DecodedCode(const DecodedCode&) = delete;
  DecodedCode& operator=(const DecodedCode&) = delete;

  // Whether this is still the decoding of the program's code: its version.
  bool IsOf(const Program& program) const;
  std::int64_t CodeSize() const { return std::int64_t(codeSize_); }

  // The instruction at pc, 1 to the code size - 1 (both opcode bytes are
  // there), decoded on its first run. Called only between instructions.
  const DecodedInstruction& At(std::int32_t pc, const HandlerTable& handlers) {
    const std::uint32_t slot = slotOfPc_[std::size_t(pc)];
    if (slot == 0) [[unlikely]]
      return instructions_[Decode(pc, handlers) - 1];
    return instructions_[slot - 1];
  }
  OperandState* OperandsOf(const DecodedInstruction& i) { return states_.data() + i.firstOperand; }

  // What the decoded instructions hold on the heap, counted from the containers.
  std::size_t HeapBytes() const;
  // What the budget is charged for it: the code's copy and the position
  // index, counted from the containers, and the decoded instructions.
  std::uint64_t ChargedBytes() const;

 private:
  std::uint32_t Decode(std::int32_t pc, const HandlerTable& handlers);
  void Forget();

  MemoryBudget* budget_;
  std::size_t codeSize_;
  std::string code_;  // a copy that the operand texts point into, which no table growth moves
  std::uint32_t version_;  // the program's version it was decoded from
  std::vector<std::uint32_t> slotOfPc_;  // 1 + index into instructions_; 0 = not decoded yet
  std::vector<DecodedInstruction> instructions_;
  std::vector<OperandState> states_;
  std::size_t decodedBytes_ = 0;  // what the decoded instructions take, roughly
};

// The decoded code of every program, by program index; the program table
// itself holds only what was loaded.
class DecodedPrograms {
 public:
  explicit DecodedPrograms(MemoryBudget* budget = nullptr) : budget_(budget) {}

  // The program's decoded code, started afresh when the program's version is
  // not the one it was decoded from. The reference stays good while the table
  // grows.
  DecodedCode& Of(const Program& program, std::int32_t index);
  // Drops what was decoded for the index, whose code is being replaced.
  void Forget(std::int32_t index);
  // Drops every program's decoded code, to make room when memory ran out.
  void ForgetAll() { byIndex_.clear(); }
  // What the decoded code of every program is charged, counted afresh.
  std::uint64_t ChargedBytes() const;

 private:
  MemoryBudget* budget_;
  std::vector<std::unique_ptr<DecodedCode>> byIndex_;
};

// The value of a variable operand of the program (or of LET's "system."
// source), looked up by its name on first use; null while there is no such
// variable.
VariableValue* LookUpVariable(System& system, std::int32_t program, OperandState& state);
// FindLabel of a label operand of the program, kept once found: the first
// entry of a name stays the first for good. A miss is kept while the label
// table has not grown.
std::uint32_t LookUpLabel(const System& system, std::int32_t program, OperandState& state);

}  // namespace keplets
