// The slice loop and the operand operations the instructions share.
#include "script/interpreter.h"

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

std::string_view SystemVariableText(Slice& slice, Operand source) {
  const VariableValue* value = FindVariable(slice, source);
  return value ? std::string_view(value->Text()) : std::string_view();
}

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

// Runs an instruction that does not steer: LET and the arithmetic inline,
// the others through their handler.
inline void RunPlainInstruction(const DecodedInstruction& instruction, Slice& slice,
                                Operands operands) {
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
  Slice slice{system, programIndex, code, 1};
  Program* program = &programs[std::size_t(programIndex)];
  std::int32_t budget = 1;
  std::uint32_t slot = 0;  // of the instruction run last; 0: none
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
        if (pc >= 1 && pc < codeSize) found = &code.At(pc, kHandlers, slot);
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
        instruction.handler(slice, operands);
        budget = slice.budget;
        // Found again: RUN may have grown the table.
        program = &programs[std::size_t(programIndex)];
        if constexpr (kObserved) system.observer->InstructionDone(system, programIndex, pc);
        budget -= 1;
        break;
      }
      RunPlainInstruction(instruction, slice, operands);
      if constexpr (kObserved) system.observer->InstructionDone(system, programIndex, pc);
      budget -= 1;
      pc = next;
    }
  }
done:
  system.kernel.cycleCounter += passes;
}

// The four builds of the loop, by the observer and the straight-runs shortcut.
void RunSliceOf(System& system, std::int32_t programIndex, DecodedCode& code) {
  const bool straight = system.shortcuts.On(Shortcuts::kStraightRuns);
  // The observer is set before the run starts and stays for all of it.
  if (system.observer != nullptr) {
    if (straight)
      RunSlice<true, true>(system, programIndex, code);
    else
      RunSlice<true, false>(system, programIndex, code);
  } else if (straight) {
    RunSlice<false, true>(system, programIndex, code);
  } else {
    RunSlice<false, false>(system, programIndex, code);
  }
}

}  // namespace

void RunTimeSlice(System& system, std::int32_t programIndex) {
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
  DecodedCode& code = system.decoded.Of(program, programIndex);
  RunSliceOf(system, programIndex, code);
}

}  // namespace keplets
