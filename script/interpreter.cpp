// The slice loop and the operand operations the instructions share.
#include "script/interpreter.h"

#include <string>
#include <vector>

#include "base/int32.h"
#include "kernel/system.h"
#include "kernel/variables.h"
#include "script/decoded_code.h"
#include "script/instructions.h"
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

// The slice loop, built twice: with the observer's call after every
// instruction, and without, so that a run that nobody watches does not pay
// for keeping the observer's arguments at hand. A slice keeps the observer
// it started with.
template <bool kObserved>
void RunSlice(System& system, std::int32_t programIndex, DecodedCode& code,
              ProgramObserver* observer) {
  std::vector<Program>& programs = system.programs.entries;
  const std::int64_t codeSize = code.CodeSize();
  Slice slice{system, programIndex, code, 1};
  // Counted here and added to the kernel's counter however the slice ends;
  // nothing reads the counter while a slice runs.
  struct Cycles {
    std::uint64_t& counter;
    std::uint64_t passes = 0;
    ~Cycles() { counter += passes; }
  } cycles{system.kernel.cycleCounter};
  for (;;) {
    ++cycles.passes;
    // Found again on every pass: an instruction may have grown the table.
    Program& program = programs[std::size_t(programIndex)];
    if (program.wait != 0) [[unlikely]] {
      program.wait = WrappingSubtract(program.wait, 1);
      return;
    }
    const std::int32_t pc = program.pc;
    if (pc == 0 || slice.budget <= 0) [[unlikely]]
      return;
    if (pc < 1 || pc >= codeSize) [[unlikely]] {
      // Fewer than two opcode bytes: value 0, no instruction.
      program.pc = 0;
    } else {
      const DecodedInstruction& instruction = code.At(pc, kHandlers);
      if (instruction.handler) [[likely]] {
        program.pc = instruction.nextPc;
        instruction.handler(slice, Operands(code.OperandsOf(instruction)));
      } else {
        program.pc = 0;
      }
    }
    if constexpr (kObserved) observer->InstructionDone(system, programIndex, pc);
    slice.budget -= 1;
  }
}

}  // namespace

void RunTimeSlice(System& system, std::int32_t programIndex) {
  std::vector<Program>& programs = system.programs.entries;
  if (programIndex < 0 || std::size_t(programIndex) >= programs.size()) return;
  // The decoded code stays put while instructions add programs.
  DecodedCode& code = system.decoded.Of(programs[std::size_t(programIndex)], programIndex);
  // The observer may come and go while the system runs (the page's
  // inspector): it is read once a slice.
  if (ProgramObserver* observer = system.observer)
    RunSlice<true>(system, programIndex, code, observer);
  else
    RunSlice<false>(system, programIndex, code, nullptr);
}

}  // namespace keplets
