// kpsasm: assembles a KPS source file into a KPS program file.
//
// Usage: kpsasm SOURCE [-o OUTPUT]
// Without -o the output is SOURCE with its extension changed to .kps.

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "assembly/assembler.h"

namespace {

int Usage() {
  std::cerr << "usage: kpsasm SOURCE [-o OUTPUT]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  std::string output;
  bool outputGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "-o") {
      if (++i >= argc || outputGiven || *argv[i] == '\0') return Usage();
      output = argv[i];
      outputGiven = true;
    } else if (argument == "-h" || argument == "--help") {
      Usage();
      return 0;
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
  return keplets::kps::AssembleFile(source, output, std::cerr);
}
