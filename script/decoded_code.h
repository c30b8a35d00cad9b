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
#include <unordered_map>
#include <vector>

#include "kernel/memory_budget.h"
#include "kernel/variables.h"
#include "script/opcodes.h"
#include "script/programs.h"

namespace keplets {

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
  Literal,     // a number operand's number literal, a text operand's quoted literal, LET's literal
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
  union {
    VariableValue* value = nullptr;  // the variable's value in the store, once found
    SharedText* literal;             // LET's literal, held by the decoded code
  };
  // The value's Changes() when its text named the Keplet `keplet`; 0: none
  // yet. For a control name, 1 + the Keplet whose control `keplet` holds.
  std::uint64_t kepletNamedAt = 0;
  std::uint32_t textSize = 0;
  // The store's (or label table's) count of entries at the last miss; once a
  // Keplet operand has missed, the Keplet table's.
  std::int32_t missedAt = -1;
  union {
    std::int32_t number = 0;  // a number literal's value; a found label's address
    std::int32_t keplet;      // the Keplet its name (or its variable's text) named, -1 for none;
                              // a control name's control, 0 for none
  };
  OperandForm form = OperandForm::Plain;
  std::uint8_t kindByte = 0;

  std::string_view Text() const { return {textData, textSize}; }
};

struct DecodedInstruction {
  Handler handler = nullptr;  // null: no instruction; the program goes idle
  std::int32_t pc = 0;        // its own position
  std::int32_t nextPc = 0;    // where reading the operands leaves the program counter
  std::uint32_t firstOperand = 0;
  // The slot (1-based) of the instruction that ran after it when that was not
  // the next one decoded; 0: the next one decoded.
  std::uint32_t followedBy = 0;
  // A JUMP's label address once the decoded code keeps it found; 0 till then.
  std::int32_t jumpTarget = 0;
  Op op = Op::Jump;  // with a handler, the instruction's
  // It may set the program counter, the wait counter or the slice budget, or
  // grow the program table: the slice loop reads the program afresh after it.
  bool steers = false;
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
  bool IsOf(const Program& program) const { return version_ == program.version; }
  std::int64_t CodeSize() const { return std::int64_t(codeSize_); }

  // The instruction at pc, 1 to the code size - 1 (both opcode bytes are
  // there), decoded on its first run. Called only between instructions.
  const DecodedInstruction& At(std::int32_t pc, const HandlerTable& handlers) {
    const std::uint32_t slot = slotOfPc_[std::size_t(pc)];
    if (slot == 0) [[unlikely]]
      return instructions_[Decode(pc, handlers) - 1];
    return instructions_[slot - 1];
  }
  // The instruction that follows the one of `slot` (1-based; 0 for none)
  // when it starts at pc: the next one decoded, as in straight-line code, or
  // the one that followed it last time, as after a jump. Found with no
  // look-up, and then `slot` is its slot; null otherwise.
  const DecodedInstruction* Following(std::uint32_t& slot, std::int32_t pc) {
    // The next one decoded first: its place needs nothing read. Counted in
    // a member of its own, as the vector's size is a division by the
    // record's size wherever the compiler compares indexes.
    const std::uint32_t count = decodedCount_;
    const DecodedInstruction* next = instructions_.data() + slot;
    if (slot < count && next->pc == pc) [[likely]] {
      ++slot;
      return next;
    }
    if (slot == 0 || slot > count) return nullptr;
    const std::uint32_t followedBy = next[-1].followedBy;
    if (followedBy == 0 || followedBy > count) return nullptr;
    next = instructions_.data() + (followedBy - 1);
    if (next->pc != pc) return nullptr;
    slot = followedBy;
    return next;
  }
  // The next one decoded after `slot` when it starts at pc, else null; `slot` unchanged.
  const DecodedInstruction* NextDecoded(std::uint32_t slot, std::int32_t pc) const {
    const DecodedInstruction* next = instructions_.data() + slot;
    return slot < decodedCount_ && next->pc == pc ? next : nullptr;
  }
  // At(pc), which follows the instruction of `slot` (1-based; 0 for none),
  // noted for Following; `slot` becomes its slot.
  const DecodedInstruction& After(std::uint32_t& slot, std::int32_t pc,
                                  const HandlerTable& handlers) {
    std::uint32_t found = slotOfPc_[std::size_t(pc)];
    if (found == 0) [[unlikely]]
      found = Decode(pc, handlers);
    if (slot != 0 && slot <= instructions_.size())
      instructions_[slot - 1].followedBy = found == slot + 1 ? 0 : found;
    slot = found;
    return instructions_[found - 1];
  }
  // The JUMP of that slot found its label at the address, for good.
  void KeepJumpTarget(std::uint32_t slot, std::int32_t address) {
    instructions_[slot - 1].jumpTarget = address;
  }
  // The slot of the instruction a slice ran last, for the next slice to
  // follow; 0 for none.
  std::uint32_t LastSlot() const { return lastSlot_; }
  // The instruction of that slot's follower last time is then expected next.
  void SetLastSlot(std::uint32_t slot) {
    if (slot == 0 || slot > decodedCount_) {
      lastSlot_ = slot;
      expectedSlot_ = slot + 1;
    } else {
      SetLastSlot(slot, instructions_[slot - 1]);
    }
  }
  // The same, with the instruction of that slot.
  void SetLastSlot(std::uint32_t slot, const DecodedInstruction& last) {
    lastSlot_ = slot;
    expectedSlot_ = last.followedBy != 0 ? last.followedBy : slot + 1;
  }
  // Following(slot, pc) where it is the instruction expected next, as
  // SetLastSlot left it: found with one comparison. Null otherwise.
  const DecodedInstruction* Expected(std::uint32_t& slot, std::int32_t pc) const {
    const std::uint32_t expected = expectedSlot_;
    // 0 (none) wraps past the end.
    if (expected - 1 >= decodedCount_) return nullptr;
    const DecodedInstruction* next = instructions_.data() + (expected - 1);
    if (next->pc != pc) return nullptr;
    slot = expected;
    return next;
  }
  OperandState* OperandsOf(const DecodedInstruction& i) { return states_.data() + i.firstOperand; }

  // What the decoded instructions hold on the heap, counted from the containers.
  std::size_t HeapBytes() const;
  // Calls `use` with every LET literal the decoded instructions hold.
  template <typename Use>
  void ForEachLiteral(Use use) const {
    for (const auto& entry : literals_) use(static_cast<const SharedText*>(entry.second));
  }
  // What the budget is charged for it: the code's copy and the position
  // index, counted from the containers, and the decoded instructions.
  std::uint64_t ChargedBytes() const;

 private:
  std::uint32_t Decode(std::int32_t pc, const HandlerTable& handlers);
  void Forget();
  void ReleaseLiterals();
  // LET's literal of that text, held once more for the caller.
  SharedText* HoldLiteral(std::string_view text);

  // What every slice reads first, together. (Aligned to a cache line, a
  // pass over many programs was faster, but a run that decodes thousands of
  // programs was slower and took more memory.)
  std::uint32_t version_;  // the program's version it was decoded from
  std::uint32_t lastSlot_ = 0;
  std::uint32_t expectedSlot_ = 0;  // the slot expected to follow lastSlot_; 0: none
  std::uint32_t decodedCount_ = 0;  // instructions_.size()
  std::size_t codeSize_;
  std::vector<DecodedInstruction> instructions_;
  std::vector<OperandState> states_;
  std::vector<std::uint32_t> slotOfPc_;  // 1 + index into instructions_; 0 = not decoded yet
  MemoryBudget* budget_;
  std::string code_;  // a copy that the operand texts point into, which no table growth moves
  // LET's literals by their text, so that every LET of the same text stores
  // the same one: held by the operands, not by this index.
  std::unordered_map<std::string_view, SharedText*> literals_;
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
  DecodedCode& Of(const Program& program, std::int32_t index) {
    if (std::size_t(index) < byIndex_.size()) [[likely]] {
      DecodedCode* code = byIndex_[std::size_t(index)].get();
      if (code != nullptr && code->IsOf(program)) [[likely]]
        return *code;
    }
    return Renew(program, index);
  }
  // The decoded code of every index as it stands, for a pass over the
  // programs: good while the table neither grows nor drops what it holds.
  class View {
   public:
    // The program's decoded code when it is still the decoding of its code;
    // null otherwise, with nothing started.
    DecodedCode* Kept(const Program& program, std::int32_t index) const {
      if (std::size_t(index) >= count_) return nullptr;
      DecodedCode* code = codes_[std::size_t(index)].get();
      return code != nullptr && code->IsOf(program) ? code : nullptr;
    }

   private:
    friend class DecodedPrograms;
    View(const std::unique_ptr<DecodedCode>* codes, std::size_t count)
        : codes_(codes), count_(count) {}
    const std::unique_ptr<DecodedCode>* codes_;
    std::size_t count_;
  };
  View Now() const { return View(byIndex_.data(), byIndex_.size()); }
  // Drops what was decoded for the index, whose code is being replaced.
  void Forget(std::int32_t index);
  // Drops every program's decoded code, to make room when memory ran out.
  void ForgetAll() { byIndex_.clear(); }
  // What the decoded code of every program is charged, counted afresh (its
  // literals are charged by themselves).
  std::uint64_t ChargedBytes() const;
  template <typename Use>
  void ForEachLiteral(Use use) const {
    for (const std::unique_ptr<DecodedCode>& code : byIndex_)
      if (code) code->ForEachLiteral(use);
  }

 private:
  DecodedCode& Renew(const Program& program, std::int32_t index);

  MemoryBudget* budget_;
  std::vector<std::unique_ptr<DecodedCode>> byIndex_;
};

// The value of a variable operand of the program (or of LET's "system."
// source), looked up by its name on first use; null while there is no such
// variable.
VariableValue* LookUpVariable(System& system, std::int32_t program, OperandState& state);
// The first Keplet table entry whose name is the normalised text of the
// variable operand, or -1. Kept until the variable's text changes, a miss
// only while the Keplet table has not grown.
std::int32_t LookUpKepletNamedBy(System& system, std::int32_t program, OperandState& state);
// The first entry of the program's Keplet whose short name the operand is
// (the scoped name, normalised), or -1. Kept found for good, a miss while the
// Keplet table has not grown.
std::int32_t LookUpOwnKeplet(System& system, std::int32_t program, OperandState& state);
// FindControl of the Keplet and the control-name operand: kept for that
// Keplet once found, a miss while the control table has not grown.
std::uint32_t LookUpControl(System& system, std::int32_t keplet, OperandState& state);
// FindLabel of a label operand of the program, kept once found: the first
// entry of a name stays the first for good. A miss is kept while the label
// table has not grown.
std::uint32_t LookUpLabel(const System& system, std::int32_t program, OperandState& state);

}  // namespace keplets
