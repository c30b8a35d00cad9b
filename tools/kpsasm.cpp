// kpsasm: assembles a KPS source file into a KPS program file.
//
// Usage: kpsasm [OPTION]... SOURCE
// Without -o the output is SOURCE with its extension changed to .kps.
// Warnings never stop the output; -Werror makes them errors, -Wno-RULE
// silences one rule (the rules are in docs/kps.md). .include finds files
// beside the including file, in the -I folders, then in the include library.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assemble_file.h"
#include "assembly/warnings.h"
#include "command_line/options.h"

namespace {

using keplets::cli::Option;

constexpr Option kOptions[] = {
    {"-o", "OUTPUT", "write the program to OUTPUT instead of SOURCE with .kps for its extension"},
    {"-I", "DIR", "look for the files of .include in DIR too, before the library (repeatable)"},
    {"--listing", "", "print each line beside its address and the bytes it made, macros expanded"},
    {"-Werror", "", "make every warning an error, so that nothing is written"},
    {"-Wno-", "RULE", "silence the warnings of one rule (repeatable)", true},
};

namespace fs = std::filesystem;

// The include library shipped with the system: installed beside the examples,
// or in the ready-to-run folder of a build for the build's own kpsasm.
std::string LibraryFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path bin = self.parent_path();
  const fs::path installed = (bin / KEPLETS_SHIPPED_FROM_BIN / "include").lexically_normal();
  if (fs::is_directory(installed, error)) return installed.string();
  const fs::path built = bin / "run" / "include";
  if (fs::is_directory(built, error)) return built.string();
  return {};
}

std::string RuleNames() {
  std::string names;
  for (const auto& rule : keplets::kps::kWarningRules)
    names += (names.empty() ? "" : " ") + std::string(rule.name);
  return names;
}

keplets::cli::ProgramInfo Program() {
  static const std::string epilogue =
      keplets::cli::Wrapped(
          "The warning rules (docs/kps.md says what each one finds): " + RuleNames() + ".", 0) +
      "\n\n"
      "An .include \"FILE\" is looked for beside the file that includes it, then in\n"
      "each -I folder in turn, then in the include library installed with the\n"
      "system (share/keplets/include, or run/include in a build folder).\n\n"
      "Exit status: 0 when the program was written, 1 on an error in the source or\n"
      "the files, 2 on a mistake in the command line.\n";
  return {
      "kpsasm",
      "[OPTION]... SOURCE",
      "Assembles the KPS source file SOURCE into a KPS program file. Errors and\n"
      "warnings go to standard error as FILE:LINE:COLUMN: message; on an error\n"
      "nothing is written.",
      kOptions,
      epilogue,
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  std::string output;
  bool outputGiven = false;
  keplets::kps::AssembleOptions options;
  std::vector<std::string> folders;
  bool listing = false;
  const auto end = keplets::cli::ReadCommandLine(
      Program(), argc, argv,
      [&](const keplets::cli::Argument& argument) -> std::optional<std::string> {
        const std::string_view name = argument.option ? argument.option->name : "";
        if (argument.option == nullptr) {
          if (!source.empty()) return "one SOURCE only";
          source = argument.text;
        } else if (name == "-o") {
          if (outputGiven) return "-o given twice";
          if (argument.text.empty()) return "-o needs a file name";
          output = argument.text;
          outputGiven = true;
        } else if (name == "-I") {
          if (argument.text.empty()) return "-I needs a folder";
          folders.emplace_back(argument.text);
        } else if (name == "--listing") {
          listing = true;
        } else if (name == "-Werror") {
          options.warningsAreErrors = true;
        } else {  // -Wno-RULE
          if (!keplets::kps::IsWarningRule(argument.text))
            return "no warning rule named " + std::string(argument.text) +
                   "; the rules are: " + RuleNames();
          options.silencedRules.emplace(argument.text);
        }
        return std::nullopt;
      });
  if (end) return *end;
  if (source.empty()) return keplets::cli::UsageMistake(Program(), "no SOURCE given", std::cerr);
  if (output.empty()) {
    output = std::filesystem::path(source).replace_extension(".kps").string();
    if (output == source) {
      std::cerr << "kpsasm: " << source << " already ends in .kps; name the output with -o\n";
      return 2;
    }
  }
  if (const std::string library = LibraryFolder(); !library.empty()) folders.push_back(library);
  return keplets::kps::AssembleFile(source, output, std::cerr, options, folders,
                                    listing ? &std::cout : nullptr);
}
