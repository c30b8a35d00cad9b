// kpsasm: assembles a KPS source file into a KPS program file.
//
// Usage: kpsasm SOURCE [-o OUTPUT] [-Werror] [-Wno-RULE ...]
// Without -o the output is SOURCE with its extension changed to .kps.
// Warnings never stop the output; -Werror makes them errors, -Wno-RULE
// silences one rule (the rules are in docs/kps.md).

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "assembly/assembler.h"
#include "assembly/warnings.h"

namespace {

int Usage() {
  std::cerr << "usage: kpsasm SOURCE [-o OUTPUT] [-Werror] [-Wno-RULE ...]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  std::string output;
  bool outputGiven = false;
  keplets::kps::AssembleOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "-o") {
      if (++i >= argc || outputGiven || *argv[i] == '\0') return Usage();
      output = argv[i];
      outputGiven = true;
    } else if (argument == "-h" || argument == "--help") {
      Usage();
      return 0;
    } else if (argument == "-Werror") {
      options.warningsAreErrors = true;
    } else if (argument.starts_with("-Wno-")) {
      const std::string_view rule = argument.substr(5);
      if (!keplets::kps::IsWarningRule(rule)) {
        std::cerr << "kpsasm: no warning rule named " << rule << "; the rules are:";
        for (const auto& known : keplets::kps::kWarningRules) std::cerr << ' ' << known.name;
        std::cerr << '\n';
        return 2;
      }
      options.silencedRules.emplace(rule);
    } else if (source.empty() && !argument.starts_with('-')) {
      source = argument;
    } else {
      return Usage();
    }
  }
  if (source.empty()) return Usage();
  if (output.empty()) {
    output = std::filesystem::path(source).replace_extension(".kps").string();
    if (output == source) {
      std::cerr << "kpsasm: " << source << " already ends in .kps; name the output with -o\n";
      return 2;
    }
  }
  return keplets::kps::AssembleFile(source, output, std::cerr, options);
}
