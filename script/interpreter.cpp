// The slice loop and the operand operations the instructions share.
#include "script/interpreter.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base/int32.h"
#include "kernel/system.h"
#include "kernel/variables.h"
#include "script/decoded_code.h"
#include "script/instructions.h"
#include "script/opcodes.h"
#include "script/programs.h"

namespace keplets {

void DefineProgramVariable(Slice& slice, Operand name, const char* type) {
  std::string typeText = type;
  slice.system.variables.DefineVariable(ScopedName(slice.system, slice.program, name.Text()),
                                        typeText, std::string());
}

namespace {

constexpr HandlerTable kHandlers = [] {
  HandlerTable handlers{};
  for (const OpcodeInfo& info : kOpcodes) handlers[std::size_t(info.op)] = HandlerOf(info.op);
  return handlers;
}();

// LET and the four kinds of arithmetic, which are in a row.
inline bool IsLetOrArithmetic(Op op) {
  return std::uint8_t(std::uint8_t(op) - std::uint8_t(Op::Let)) <= 4;
}

// LET of a "system." variable that holds an integer, or arithmetic with both
// numbers at hand, into a found destination that holds no shared text: what
// the instruction does then, with nothing called. False, with nothing done,
// for any other.
[[gnu::always_inline]] inline bool LetOrArithmeticAtHand(Op op, const OperandState* operands,
                                                         bool sharedLiterals) {
  VariableValue* destination = operands[0].value;
  if (destination == nullptr) return false;
  if (op == Op::Let) {
    // LetSystemVariable's SetFrom, which copies an integer as its number.
    const VariableValue* source = operands[1].value;
    return operands[1].form == OperandForm::SystemName && source != nullptr && sharedLiterals &&
           destination->SetFromIntegerUnshared(*source);
  }
  std::int32_t x, y;
  if (!NumberAtHand(operands[1], x) || !NumberAtHand(operands[2], y)) return false;
  switch (op) {
    case Op::Add:
      return destination->SetIntegerUnshared(WrappingAdd(x, y));
    case Op::Sub:
      return destination->SetIntegerUnshared(WrappingSubtract(x, y));
    case Op::Mul:
      return destination->SetIntegerUnshared(WrappingMultiply(x, y));
    default:
      return destination->SetIntegerUnshared(Quotient(x, y));
  }
}

// Runs an instruction that does not steer: LET and the arithmetic inline,
// CSETV (a shell sets its controls every pass) with a direct call, the
// others through their handler.
[[gnu::always_inline]] inline void RunPlainInstruction(const DecodedInstruction& instruction,
                                                       Slice& slice, Operands operands) {
  switch (instruction.op) {
    case Op::Let:
      ExecuteLet(slice, operands);
      break;
    case Op::Add:
      ExecuteAdd(slice, operands);
      break;
    case Op::Sub:
      ExecuteSub(slice, operands);
      break;
    case Op::Mul:
      ExecuteMul(slice, operands);
      break;
    case Op::Div:
      ExecuteDiv(slice, operands);
      break;
    case Op::Csetv:
      ExecuteCsetv(slice, operands);
      break;
    default:
      instruction.handler(slice, operands);
      break;
  }
}

// The slice loop, built twice: with the observer's call after every
// instruction, and without, so that a run that nobody watches does not pay
// for keeping the observer's arguments at hand.
//
// Only an instruction that steers (DecodedInstruction::steers) changes the
// program's counters or the budget, or moves the program's entry; after any
// other, the wait counter is still 0 and the program counter is where the
// instruction left it, so the next pass goes on from what the loop holds.
//
// The passes are counted in a register and added to the kernel's counter as
// the slice ends; nothing reads the counter while a slice runs, nor after an
// instruction has ended the run in a panic.
template <bool kObserved, bool kStraight>
void RunSlice(System& system, std::int32_t programIndex, DecodedCode& code) {
  std::uint64_t passes = 0;
  std::vector<Program>& programs = system.programs.entries;
  const std::int64_t codeSize = code.CodeSize();
  Slice slice{system, programIndex, &code, 1};
  Program* program = &programs[std::size_t(programIndex)];
  std::int32_t budget = 1;
  std::uint32_t slot = kStraight ? code.LastSlot() : 0;  // of the instruction run last; 0: none
  const bool sharedLiterals = system.shortcuts.On(Shortcuts::kSharedLiterals);
  for (;;) {
    // A pass that may follow a change of the program's counters.
    ++passes;
    if (program->wait != 0) [[unlikely]] {
      program->wait = WrappingSubtract(program->wait, 1);
      goto done;
    }
    std::int32_t pc = program->pc;
    // Each instruction that does not steer spends one of the budget and is
    // followed by a pass of its own, counted from the budget as the run ends.
    const std::int32_t runStart = budget;
    for (;;) {
      if (budget <= 0) [[unlikely]] {
        passes += std::uint64_t(runStart - budget);
        goto done;
      }
      // Straight on: a program counter that an instruction of the code starts at.
      const DecodedInstruction* found = kStraight ? code.Following(slot, pc) : nullptr;
      if (found == nullptr || found->handler == nullptr) [[unlikely]] {
        if constexpr (!kStraight) slot = 0;
        if (pc >= 1 && pc < codeSize) found = &code.After(slot, pc, kHandlers);
        if (found == nullptr || found->handler == nullptr) {
          passes += std::uint64_t(runStart - budget);
          if (pc == 0) goto done;
          // Fewer than two opcode bytes (value 0), or no instruction.
          program->pc = 0;
          if constexpr (kObserved) system.observer->InstructionDone(system, programIndex, pc);
          budget -= 1;
          break;
        }
      }
      const DecodedInstruction& instruction = *found;
      const std::int32_t next = instruction.nextPc;
      program->pc = next;
      const Operands operands(code.OperandsOf(instruction));
      if (instruction.steers) {
        passes += std::uint64_t(runStart - budget);
        slice.budget = budget;
#if defined(__wasm__)
        // Through its handler: the loop's inlined JUMP would leave the
        // WebAssembly engine no room to inline the arithmetic.
        instruction.handler(slice, operands);
#else
        if (instruction.op == Op::Jump)
          ExecuteJump(slice, operands);
        else
          instruction.handler(slice, operands);
#endif
        budget = slice.budget;
        // Found again: RUN may have grown the table.
        program = &programs[std::size_t(programIndex)];
        if constexpr (kObserved) system.observer->InstructionDone(system, programIndex, pc);
        budget -= 1;
        break;
      }
      // A run of LET and arithmetic that can be done with nothing called, in
      // a loop of its own that calls nothing, so that it keeps what it needs
      // in registers (the WebAssembly engine saves every register around a
      // call). Each instruction spends one of the budget, as below, and only
      // the one next in the decoded code is taken.
      if constexpr (kStraight && !kObserved) {
        // (A LET of a literal never runs there: it would only be looked at
        // and handed on.)
        if (IsLetOrArithmetic(instruction.op) &&
            (instruction.op != Op::Let || operands[1].NamesSystemVariable())) {
          const DecodedInstruction* at = &instruction;
          for (;;) {
            if (!LetOrArithmeticAtHand(at->op, code.OperandsOf(*at), sharedLiterals)) break;
            budget -= 1;
            pc = at->nextPc;
            const DecodedInstruction* after = code.NextDecoded(slot, pc);
            if (budget <= 0 || after == nullptr || !IsLetOrArithmetic(after->op)) goto ran;
            ++slot;
            at = after;
            program->pc = after->nextPc;
          }
          // That one through its handler, which may change anything.
          RunPlainInstruction(*at, slice, Operands(code.OperandsOf(*at)));
          budget -= 1;
          pc = at->nextPc;
          continue;
        }
      }
      RunPlainInstruction(instruction, slice, operands);
      if constexpr (kObserved) system.observer->InstructionDone(system, programIndex, pc);
      budget -= 1;
      pc = next;
    ran:;
    }
  }
done:
  system.kernel.cycleCounter += passes;
  if constexpr (kStraight) code.SetLastSlot(slot);
}

using SliceLoop = void (*)(System&, std::int32_t, DecodedCode&);

// The build of the loop for the observer and the straight-runs shortcut.
SliceLoop SliceLoopOf(const System& system) {
  const bool straight = system.shortcuts.On(Shortcuts::kStraightRuns);
  // The observer may be set or cleared between passes (the page's inspector
  // does, while the system runs): it is read again for every pass.
  if (system.observer != nullptr) return straight ? RunSlice<true, true> : RunSlice<true, false>;
  return straight ? RunSlice<false, true> : RunSlice<false, false>;
}

// RunTimeSlice with the loop chosen.
inline void RunTimeSliceWith(System& system, std::int32_t programIndex, SliceLoop loop) {
  std::vector<Program>& programs = system.programs.entries;
  if (programIndex < 0 || std::size_t(programIndex) >= programs.size()) return;
  Program& program = programs[std::size_t(programIndex)];
  // A sleeping or idle program runs nothing: its one pass of the slice loop
  // needs no decoded code.
  if ((program.wait != 0 || program.pc == 0) && system.shortcuts.On(Shortcuts::kIdleSlices)) {
    system.kernel.cycleCounter += 1;
    if (program.wait != 0) program.wait = WrappingSubtract(program.wait, 1);
    return;
  }
  // The decoded code stays put while instructions add programs.
  loop(system, programIndex, system.decoded.Of(program, programIndex));
}

// RunTimeSlice of a program whose next instruction follows the one it ran
// last and is JUMP or does not steer, when nobody watches: that one
// instruction and the pass after it, which ends the slice (the budget is
// spent, or the jump found no label), with no slice loop. False, with
// nothing done, for any other.
[[gnu::noinline]] bool RunOneInstructionAtAll(Slice& slice, Program& program, DecodedCode& code) {
  std::uint32_t slot = code.LastSlot();
  const DecodedInstruction* instruction = code.Following(slot, program.pc);
  if (instruction == nullptr || instruction->handler == nullptr) return false;
  if (instruction->op == Op::Jump) {
    if (instruction->jumpTarget != 0) {
      program.pc = instruction->jumpTarget;
    } else {
      slice.code = &code;
      program.pc = instruction->nextPc;
      const Operands operands(code.OperandsOf(*instruction));
      ExecuteJump(slice, operands);
      if (operands[0].LabelKept()) code.KeepJumpTarget(slot, program.pc);
    }
  } else {
    if (instruction->steers) return false;
    slice.code = &code;
    program.pc = instruction->nextPc;
    RunPlainInstruction(*instruction, slice, Operands(code.OperandsOf(*instruction)));
  }
  code.SetLastSlot(slot, *instruction);
  return true;
}

// The arithmetic instruction with nothing called, where both numbers are at
// hand and the destination is found and holds no shared text: what
// ExecuteArithmetic does then. False, with nothing done, otherwise.
template <std::int32_t (*Operation)(std::int32_t, std::int32_t)>
[[gnu::always_inline]] inline bool ArithmeticAtHand(const OperandState* operands) {
  std::int32_t x, y;
  if (!NumberAtHand(operands[1], x) || !NumberAtHand(operands[2], y)) return false;
  VariableValue* destination = operands[0].value;
  return destination != nullptr && destination->SetIntegerUnshared(Operation(x, y));
}

// How RunOneInstruction went.
enum class Ran : std::uint8_t {
  kNot,        // nothing done: the slice needs the slice loop
  kInline,     // with nothing called
  kOutOfLine,  // with a call, which may have grown or dropped any table
};

// RunOneInstructionAtAll, inline where the instruction is the one expected
// next: a JUMP with its label kept or arithmetic with everything at hand
// with nothing called, so that they keep little at hand; any other that
// does not steer through its handler; the rest redone from the start out of
// line.
[[gnu::always_inline]] inline Ran RunOneInstruction(Slice& slice, Program& program,
                                                    DecodedCode& code) {
  std::uint32_t slot = 0;
  const DecodedInstruction* instruction = code.Expected(slot, program.pc);
  bool done = false;
  if (instruction != nullptr) [[likely]] {
    // ADD and JUMP ahead of the rest, as the commonest.
    const Op op = instruction->op;
    if (op == Op::Add) [[likely]] {
      done = ArithmeticAtHand<WrappingAdd>(code.OperandsOf(*instruction));
    } else if (op == Op::Jump) {
      // A kept label means a JUMP, not a position with no instruction.
      if (instruction->jumpTarget != 0) [[likely]] {
        program.pc = instruction->jumpTarget;
        code.SetLastSlot(slot, *instruction);
        return Ran::kInline;
      }
    } else {
      switch (op) {
        case Op::Sub:
          done = ArithmeticAtHand<WrappingSubtract>(code.OperandsOf(*instruction));
          break;
        case Op::Mul:
          done = ArithmeticAtHand<WrappingMultiply>(code.OperandsOf(*instruction));
          break;
        case Op::Div:
          done = ArithmeticAtHand<Quotient>(code.OperandsOf(*instruction));
          break;
        default:
          // One that steers needs the slice loop; any other runs through its
          // handler, which may change anything.
          if (instruction->steers || instruction->handler == nullptr) return Ran::kNot;
          slice.code = &code;
          program.pc = instruction->nextPc;
          instruction->handler(slice, Operands(code.OperandsOf(*instruction)));
          code.SetLastSlot(slot, *instruction);
          return Ran::kOutOfLine;
      }
    }
  }
  if (!done) [[unlikely]]
    return RunOneInstructionAtAll(slice, program, code) ? Ran::kOutOfLine : Ran::kNot;
  program.pc = instruction->nextPc;
  code.SetLastSlot(slot, *instruction);
  return Ran::kInline;
}

// Whether the program neither sleeps (wait 0) nor is idle (pc 0), with one
// comparison of the two counters read as one word.
inline bool Runs(const Program& program) {
  static_assert(offsetof(Program, wait) == offsetof(Program, pc) + 4);
  std::uint64_t counters;
  std::memcpy(&counters, &program.pc, sizeof counters);
  std::uint32_t pc, wait;
  if constexpr (std::endian::native == std::endian::little) {
    pc = std::uint32_t(counters);
    wait = std::uint32_t(counters >> 32);
  } else {
    wait = std::uint32_t(counters);
    pc = std::uint32_t(counters >> 32);
  }
  return (std::uint64_t(wait) << 32 | pc) - 1 < 0xFFFFFFFFu;
}

// RunTimeSliceWith, out of line for RunStraightSlices.
[[gnu::noinline]] void RunTimeSliceOutOfLine(System& system, std::int32_t programIndex,
                                             SliceLoop loop) {
  RunTimeSliceWith(system, programIndex, loop);
}

// The pass over the programs when nobody watches and straight runs are on:
// a slice of one instruction without the slice loop wherever it can be.
void RunStraightSlices(System& system, std::int32_t highestIndex, SliceLoop loop) {
  const bool idleSlices = system.shortcuts.On(Shortcuts::kIdleSlices);
  Slice slice{system, 0, nullptr, 1};
  // Those slices' passes, added as the pass over the programs ends: nothing
  // reads the counter before, nor after an instruction ended the run in a panic.
  std::uint64_t cycles = 0;
  // Read again after every call: a slice of the slice loop may grow both
  // tables (RUN), and a call may drop the decoded code.
  Program* program = system.programs.entries.data();
  DecodedPrograms::View decoded = system.decoded.Now();
  for (std::int32_t p = 0; p <= highestIndex; ++p, ++program) {
    if (Runs(*program)) [[likely]] {
      DecodedCode* code = decoded.Kept(*program, p);
      if (code != nullptr) [[likely]] {
        slice.program = p;
        const Ran ran = RunOneInstruction(slice, *program, *code);
        if (ran != Ran::kNot) [[likely]] {
          cycles += 2;
          if (ran == Ran::kOutOfLine) {
            program = system.programs.entries.data() + p;
            decoded = system.decoded.Now();
          }
          continue;
        }
        // RunTimeSliceWith, which would find the program running and this
        // decoded code.
        loop(system, p, *code);
        program = system.programs.entries.data() + p;
        decoded = system.decoded.Now();
        continue;
      }
    } else if (idleSlices) {
      // RunTimeSliceWith's idle or sleeping program, without the call.
      cycles += 1;
      if (program->wait != 0) program->wait = WrappingSubtract(program->wait, 1);
      continue;
    }
    RunTimeSliceOutOfLine(system, p, loop);
    program = system.programs.entries.data() + p;
    decoded = system.decoded.Now();
  }
  system.kernel.cycleCounter += cycles;
}

}  // namespace

void RunTimeSlice(System& system, std::int32_t programIndex) {
  RunTimeSliceWith(system, programIndex, SliceLoopOf(system));
}

void RunTimeSlices(System& system, std::int32_t highestIndex) {
  // Neither the observer nor the shortcuts change during a pass.
  const SliceLoop loop = SliceLoopOf(system);
  // The table only grows: every index up to the highest read before is there.
  if (highestIndex >= std::int32_t(system.programs.entries.size()))
    highestIndex = std::int32_t(system.programs.entries.size()) - 1;
  if (system.observer == nullptr && system.shortcuts.On(Shortcuts::kStraightRuns)) {
    RunStraightSlices(system, highestIndex, loop);
    return;
  }
  for (std::int32_t p = 0; p <= highestIndex; ++p) RunTimeSliceWith(system, p, loop);
}

}  // namespace keplets
