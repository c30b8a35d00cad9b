// What keplets-run --trace and --watch write: a line for every instruction a
// program runs, for every handler the kernel starts, and for every change of
// a watched variable. One line each, fields separated by a tab:
//
//   PASS  PROGRAM  ADDRESS  INSTRUCTION  [EFFECT]
//   PASS  PROGRAM  start    LABEL        CAUSE pc=ADDRESS
//   PASS  PROGRAM  watch    NAME         "OLD" -> "NEW"
//
// PASS counts the main loop's passes from 1, PROGRAM is the program index,
// ADDRESS the instruction's position in the code (as kpsdis -a shows it) and
// INSTRUCTION the instruction as kpsdis writes it. EFFECT tells what the
// instruction wrote: `NAME="TEXT"` for the variable it stores into
// (`NAME lost` when the program never defined it), `draw "IMAGE"` for the
// image DC it drew into, `keplet K` for the Keplet index a Keplet operation
// reached (0 is the Desktop), `ink=0xAARRGGBB`, `pc=N` after a jump, `wait=N`
// after a pause, `programs=N` after RUN. CAUSE is click, check, uncheck or
// timer. Texts are quoted with the source language's escapes, so no field
// holds a tab or a line break.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "script/observer.h"

namespace keplets {

struct TraceSettings {
  bool traceAll = false;                // every program's instructions
  std::optional<std::int32_t> program;  // or only this program's
  std::vector<std::string> watched;     // variable names, as a program writes them
  std::int64_t lineLimit = 1000000;     // lines written at most
};

class RunTrace final : public ProgramObserver {
 public:
  RunTrace(TraceSettings settings, std::ostream& out);

  void SetPass(std::int64_t pass) { pass_ = pass; }
  bool LimitReached() const { return written_ >= settings_.lineLimit; }

  void InstructionDone(const System& system, std::int32_t program, std::int32_t address) override;
  // At the end of the run: a line on `out` for each watched name that no
  // program has defined, and for a traced program index that never ran, so
  // that an empty trace is not taken for a quiet program.
  void ReportUnused(const System& system, std::ostream& out) const;
  void HandlerStarted(const System& system, std::int32_t program, std::string_view label,
                      HandlerCause cause) override;

 private:
  bool Traces(std::int32_t program) const;
  void Line(std::int32_t program, std::string_view third, std::string_view fourth,
            std::string_view fifth);
  void CheckWatched(const System& system, std::int32_t program);

  TraceSettings settings_;
  std::ostream& out_;
  std::int64_t pass_ = 0;
  std::int64_t written_ = 0;
  bool tracedProgramRan_ = false;
  // The last text seen of each watched variable, by program and name.
  std::map<std::pair<std::int32_t, std::string>, std::string> seen_;
};

}  // namespace keplets
