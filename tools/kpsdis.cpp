// kpsdis: prints a KPS program file as source that kpsasm turns back into the
// same bytes. Problems go to standard error; the exit status is 1 when the
// loader would find a fault in the file.
//
// Usage: kpsdis [-a] FILE
//   -a  end every instruction line with its address in the code

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "assembly/disassembler.h"
#include "base/files.h"

namespace {

int Usage() {
  std::cerr << "usage: kpsdis [-a] FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  keplets::kps::DisassemblyOptions options;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "-a") {
      options.showAddresses = true;
    } else if (argument == "-h" || argument == "--help") {
      Usage();
      return 0;
    } else if (path.empty() && !argument.starts_with('-')) {
      path = argument;
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();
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
