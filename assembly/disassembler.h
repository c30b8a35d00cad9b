// The KPS disassembler: turns the bytes of a KPS program file back into
// source that the assembler makes into the very same bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/opcodes.h"

namespace keplets::kps {

struct DisassemblyOptions {
  bool showAddresses = false;  // end every instruction line with its address
};

struct Disassembly {
  // The source, as far as the file could be read. For a well-formed file,
  // and for one whose only fault is its version byte, it assembles to the
  // same bytes.
  std::string source;
  // The faults that the loader finds in the file (it then reports the load
  // as failed), with the byte offset (counted from 0) where each was found.
  std::vector<std::string> errors;
  // Things that load without fault but that a reader should know about:
  // code that ends inside an instruction.
  std::vector<std::string> warnings;
  bool WellFormed() const { return errors.empty(); }
};

Disassembly Disassemble(std::string_view file, const DisassemblyOptions& options = {});

// The instruction at a 1-based address of a code section, whatever the
// letter case of its opcode bytes: its operands' bytes and the line the
// listing writes for it ("ADD count count 1"). Nothing when no opcode of the
// table starts there. An instruction that the end of the code cuts off has
// the operands the interpreter reads: what is left, a missing one empty (a
// missing kind byte 0).
struct CodeInstruction {
  const OpcodeInfo* info = nullptr;
  std::vector<std::string> operands;
  std::string text;
  bool cutOff = false;
};
std::optional<CodeInstruction> InstructionAt(std::string_view code, std::size_t address);

}  // namespace keplets::kps
