// kpsasm: assembles a KPS source file into a KPS program file.
//
// Usage: kpsasm [OPTION]... SOURCE
// Without -o the output is SOURCE with its extension changed to .kps.

#include <filesystem>
#include <iostream>
#include <optional>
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
    "Assembles the KPS source file SOURCE into a KPS program file. Errors and\n"
    "warnings go to standard error as FILE:LINE:COLUMN: message; on an error\n"
    "nothing is written.",
    kOptions,
    "Exit status: 0 when the program was written, 1 on an error in the source or\n"
    "the files, 2 on a mistake in the command line.\n",
};

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  std::string output;
  bool outputGiven = false;
  const auto end = keplets::cli::ReadCommandLine(
      kProgram, argc, argv,
      [&](const keplets::cli::Argument& argument) -> std::optional<std::string> {
        if (argument.option == nullptr) {
          if (!source.empty()) return "one SOURCE only";
          source = argument.text;
        } else {  // -o
          if (outputGiven) return "-o given twice";
          if (argument.text.empty()) return "-o needs a file name";
          output = argument.text;
          outputGiven = true;
        }
        return std::nullopt;
      });
  if (end) return *end;
  if (source.empty()) return keplets::cli::UsageMistake(kProgram, "no SOURCE given", std::cerr);
  if (output.empty()) {
    output = std::filesystem::path(source).replace_extension(".kps").string();
    if (output == source) {
      std::cerr << "kpsasm: " << source << " already ends in .kps; name the output with -o\n";
      return 2;
    }
  }
  return keplets::kps::AssembleFile(source, output, std::cerr);
}
