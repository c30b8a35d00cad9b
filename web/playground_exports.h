// What the page's playground asks of the system besides running it: the
// assembler's answer for a source, exactly kpsasm's, and the inspector's
// readings of the programs, their variables and their trace.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "keplets_run/trace.h"

namespace keplets {

struct System;

// Where the page's assembler finds the include library: the run folder's.
inline constexpr const char* kIncludeFolder = "./include";

// The source assembled as kpsasm assembles FILE_NAME in the run folder: a
// JSON object with "ok", the diagnostics ("problems": severity, the line and
// column in the source to mark, rule, message and the lines kpsasm writes)
// and the code's lines ("codeLines": pairs of address and the source line
// that made it). `bytes` gets the program file, or nothing.
std::string AssembleForPage(std::string_view source, const std::string& fileName,
                            std::string& bytes);

// The last trace lines written to it of one program, at most a given number:
// the inspector's bounded trace. The watch writes lines of every program.
class LastLines final : public std::streambuf {
 public:
  explicit LastLines(std::size_t limit) : limit_(limit) {}
  std::string Text() const;
  // Forgets every line; from now on keeps the program's only.
  void Restart(std::int32_t program);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

 private:
  std::size_t limit_;
  std::string programField_;  // "\tPROGRAM\t", the second field of its lines
  std::deque<std::string> lines_;
  std::string current_;
};

// The page's inspector. It reads the tables when the page asks (a few times a
// second), and traces one program only while the page wants its trace: only
// then is it the system's observer, so closed it costs the passes nothing.
class Inspector {
 public:
  static constexpr std::size_t kTraceLines = 200;

  // Every program: index, number, file, title (of its first Keplet), state
  // and program counter, as a JSON array.
  static std::string Programs(const System& system);
  // The program's variables and the watched ones (names as the program
  // writes them), as a JSON object; the program may be gone.
  static std::string Variables(const System& system, std::int32_t program,
                               const std::vector<std::string>& watched);

  // Traces the program's instructions and handler starts, with the changes
  // of the watched variables, as keplets-run --trace and --watch write them.
  void StartTrace(System& system, std::int32_t program, std::vector<std::string> watched);
  void StopTrace(System& system);
  bool Tracing() const { return trace_ != nullptr; }
  void SetPass(std::int64_t pass) { trace_->SetPass(pass); }
  std::string TraceLines() const { return lines_.Text(); }

 private:
  LastLines lines_{kTraceLines};
  std::ostream out_{&lines_};
  std::unique_ptr<RunTrace> trace_;
};

}  // namespace keplets
