// kpsdis: prints a KPS program file as source that kpsasm turns back into the
// same bytes. Problems go to standard error; the exit status is 1 when the
// loader would find a fault in the file.
//
// Usage: kpsdis [OPTION]... FILE

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "assembly/disassembler.h"
#include "base/files.h"
#include "command_line/options.h"

namespace {

using keplets::cli::Option;

constexpr Option kOptions[] = {
    {"-a", "", "end every instruction line with its address in the code"},
};

constexpr keplets::cli::ProgramInfo kProgram = {
    "kpsdis",
    "[OPTION]... FILE",
    "Prints the KPS program file FILE as KPS source on standard output, in a form\n"
    "that kpsasm assembles back into the same bytes. Faults and warnings go to\n"
    "standard error.",
    kOptions,
    "Exit status: 0 for a well-formed file, 1 when the file cannot be read or the\n"
    "loader would find a fault in it, 2 on a mistake in the command line.\n",
};

}  // namespace

int main(int argc, char** argv) {
  keplets::kps::DisassemblyOptions options;
  std::string path;
  const auto end = keplets::cli::ReadCommandLine(
      kProgram, argc, argv,
      [&](const keplets::cli::Argument& argument) -> std::optional<std::string> {
        if (argument.option != nullptr) {  // -a
          options.showAddresses = true;
        } else {
          if (!path.empty()) return "one FILE only";
          path = argument.text;
        }
        return std::nullopt;
      });
  if (end) return *end;
  if (path.empty()) return keplets::cli::UsageMistake(kProgram, "no FILE given", std::cerr);
  std::string failure;
  std::optional<std::string> bytes = keplets::ReadWholeFile(path, failure);
  if (!bytes) {
    std::cerr << "kpsdis: cannot read " << path << ": " << failure << '\n';
    return 1;
  }
  keplets::kps::Disassembly disassembly = keplets::kps::Disassemble(*bytes, options);
  std::cout << disassembly.source << std::flush;
  for (const auto& error : disassembly.errors) std::cerr << path << ": error: " << error << '\n';
  for (const auto& warning : disassembly.warnings)
    std::cerr << path << ": warning: " << warning << '\n';
  return disassembly.WellFormed() ? 0 : 1;
}
