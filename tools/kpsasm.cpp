// kpsasm: assembles a KPS source file into a KPS program file.
//
// Usage: kpsasm [OPTION]... SOURCE
// Without -o the output is SOURCE with its extension changed to .kps.

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "assembly/assembler.h"
#include "command_line/options.h"

namespace {

using keplets::cli::Option;

constexpr Option kOptions[] = {
    {"-o", "OUTPUT", "write the program to OUTPUT instead of SOURCE with .kps for its extension"},
};

constexpr keplets::cli::ProgramInfo kProgram = {
    "kpsasm",
    "[OPTION]... SOURCE",
    "Assembles the KPS source file SOURCE into a KPS program file. Errors and warnings\n"
    "go to standard error as FILE:LINE:COLUMN: message; on an error nothing is written.",
    kOptions,
    "Exit status: 0 when the program was written, 1 on an error in the source or\n"
    "the files, 2 on a mistake in the command line.\n",
};

}  // namespace

int main(int argc, char** argv) {
  namespace cli = keplets::cli;
  const auto arguments = cli::Arguments(argc, argv);
  std::string source;
  std::string output;
  bool outputGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (const auto status = cli::AnswerHelpOrVersion(kProgram, arguments[i], std::cout))
      return *status;
    std::string mistake;
    const auto argument = cli::ReadArgument(kOptions, arguments, i, mistake);
    if (!argument) return cli::UsageMistake(kProgram, mistake, std::cerr);
    if (argument->option == nullptr) {
      if (!source.empty()) return cli::UsageMistake(kProgram, "one SOURCE only", std::cerr);
      source = argument->text;
    } else {  // -o
      if (outputGiven) return cli::UsageMistake(kProgram, "-o given twice", std::cerr);
      if (argument->text.empty())
        return cli::UsageMistake(kProgram, "-o needs a file name", std::cerr);
      output = argument->text;
      outputGiven = true;
    }
  }
  if (source.empty()) return cli::UsageMistake(kProgram, "no SOURCE given", std::cerr);
  if (output.empty()) {
    output = std::filesystem::path(source).replace_extension(".kps").string();
    if (output == source) {
      std::cerr << "kpsasm: " << source << " already ends in .kps; name the output with -o\n";
      return 2;
    }
  }
  return keplets::kps::AssembleFile(source, output, std::cerr);
}
