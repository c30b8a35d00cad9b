// The KPS disassembler: turns the bytes of a KPS program file back into
// source that the assembler makes into the very same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keplets::kps {

struct DisassemblyOptions {
  bool showAddresses = false;  // end every instruction line with its address
};

struct Disassembly {
  // The source, as far as the file could be read. For a well-formed file it
  // assembles to the same bytes.
  std::string source;
  // What makes the file unreadable to the loader, with the byte offset
  // (counted from 0) where it was found.
  std::vector<std::string> errors;
  // Things that load but that a reader should know about: a version byte
  // other than 1, code that ends inside an instruction.
  std::vector<std::string> warnings;
  bool WellFormed() const { return errors.empty(); }
};

Disassembly Disassemble(std::string_view file, const DisassemblyOptions& options = {});

}  // namespace keplets::kps
