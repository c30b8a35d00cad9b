// The KPS assembler: turns the source language of docs/kps.md into the bytes
// of a KPS program file. The core reads no file itself: the text of every
// .include comes from the caller's resolver, so that it runs where there are
// no files (the web page) as well as in kpsasm (assembly/assemble_file.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace keplets::kps {

// How a message's line was reached: "included from FILE:LINE", or "in the
// macro NAME used at FILE:LINE", innermost first.
struct DiagnosticNote {
  std::string text;
  std::string file;
  int line = 0;
};

struct Diagnostic {
  enum class Severity { Error, Warning };
  Severity severity = Severity::Error;
  int line = 0;    // 1-based; 0 when the message is about the file as a whole
  int column = 0;  // 1-based byte column in the line (as a macro expanded it); 0 with line 0
  std::string message;
  std::string rule;  // a warning's rule (assembly/warnings.h); empty for errors
  std::string file;  // the file of the line; empty for the source given to Assemble
  std::vector<DiagnosticNote> notes;
};

// A file that .include brings in: the name messages give it, which also
// tells a second inclusion of it, and its text.
struct IncludedFile {
  std::string name;
  std::string text;
};
// Finds FILE of `.include "FILE"` written in the file named `includingFile`;
// nothing, with the reason in `failure`, when there is none.
using IncludeResolver = std::function<std::optional<IncludedFile>(
    std::string_view includingFile, std::string_view requested, std::string& failure)>;

// One line of the listing: where the line stands, how deep in includes and
// macro expansions, its text as assembled, and the code it made.
struct ListingLine {
  std::string_view file;
  int line = 0;
  int depth = 0;          // 0 for the source itself; one more for each include or expansion
  bool expanded = false;  // a line of a macro's body, as the expansion made it
  std::string_view text;
  std::size_t address = 0;  // the address of its first byte of code
  std::string_view code;    // the bytes it made (may be empty)
};

struct AssembleOptions {
  bool warningsAreErrors = false;
  std::set<std::string, std::less<>> silencedRules;
  // The name of the source, for messages and for the resolver.
  std::string fileName;
  // Where .include finds files; without one, .include is an error.
  IncludeResolver includes;
  // Each line as it is assembled, for kpsasm --listing; null for none.
  std::function<void(const ListingLine&)> listing;
};

struct Assembly {
  std::string bytes;  // the whole KPS file; empty when there were errors
  std::vector<Diagnostic> diagnostics;
  bool Succeeded() const;
};

// The whole file and every message, kept: for tests and small sources.
Assembly Assemble(std::string_view source, const AssembleOptions& options = {});

// The entry point: assembles the source and hands each message to `report`
// as soon as it is found, keeping none, so that memory stays a small multiple
// of the source however many messages there are. Gives the KPS file's bytes,
// or nothing when there was an error.
std::optional<std::string> AssembleSource(std::string_view source, const AssembleOptions& options,
                                          const std::function<void(Diagnostic)>& report);

// "FILE:LINE:COLUMN: error: message", or "FILE: warning: message" for a
// message about the whole file; a warning ends with its rule, as
// " [-Wrule]". The notes follow, one a line, each indented by two blanks.
// FILE is the diagnostic's own file, or `fileName` when it has none.
std::string FormatDiagnostic(std::string_view fileName, const Diagnostic& diagnostic);

}  // namespace keplets::kps
