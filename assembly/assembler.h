// The KPS assembler: turns the source language of docs/kps.md into the bytes
// of a KPS program file.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace keplets::kps {

struct Diagnostic {
  enum class Severity { Error, Warning };
  Severity severity = Severity::Error;
  int line = 0;    // 1-based; 0 when the message is about the file as a whole
  int column = 0;  // 1-based byte column in the line; 0 with line 0
  std::string message;
  std::string rule;  // a warning's rule (assembly/warnings.h); empty for errors
};

struct AssembleOptions {
  bool warningsAreErrors = false;
  std::set<std::string, std::less<>> silencedRules;
};

// Where an instruction of the code came from: its address as a program's
// counter holds it (1-based in the code section) and its source line.
struct CodeLine {
  std::int32_t address = 0;
  int line = 0;
};

struct Assembly {
  std::string bytes;  // the whole KPS file; empty when there were errors
  std::vector<Diagnostic> diagnostics;
  std::vector<CodeLine> codeLines;  // every instruction's, in address order
  bool Succeeded() const;
};

Assembly Assemble(std::string_view source, const AssembleOptions& options = {});

// "FILE:LINE:COLUMN: error: message", or "FILE: warning: message" for a
// message about the whole file; a warning ends with its rule, as
// " [-Wrule]".
std::string FormatDiagnostic(std::string_view fileName, const Diagnostic& diagnostic);

// Assembles the source file into the output file and writes the diagnostics,
// one a line, to `messages`. The output is written only when everything
// succeeded, and never half (WriteWholeFile); it is never the source file
// itself. Returns the exit status: 0 on success, 1 on failure.
int AssembleFile(const std::string& sourcePath, const std::string& outputPath,
                 std::ostream& messages, const AssembleOptions& options = {});

}  // namespace keplets::kps
