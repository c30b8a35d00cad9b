// What keplets-run --trace and --watch write: a tab-separated line for every
// instruction run, handler started and change of a watched variable, in the
// forms the app author's guide lists (docs/kps.md, its tools):
//
//   PASS  PROGRAM  ADDRESS  INSTRUCTION  [EFFECT]
//   PASS  PROGRAM  start    LABEL        CAUSE pc=ADDRESS
//   PASS  PROGRAM  watch    NAME         "OLD" -> "NEW"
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
  bool traceAll = false;                            // every program's instructions
  std::optional<std::int32_t> program;              // or only this program's
  std::vector<std::string> watched;                 // variable names, as a program writes them
  std::int64_t lineLimit = 1000000;                 // lines written at most
  std::int64_t byteLimit = std::int64_t(64) << 20;  // and bytes
};

// How a text appears in a line: whole up to kWholeText bytes, else its first
// kShownPrefix bytes and its length.
inline constexpr std::size_t kWholeText = 256;
inline constexpr std::size_t kShownPrefix = 64;

class RunTrace final : public ProgramObserver {
 public:
  RunTrace(TraceSettings settings, std::ostream& out);

  void SetPass(std::int64_t pass) { pass_ = pass; }
  bool LimitReached() const { return written_ >= settings_.lineLimit || bytesFull_; }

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
  std::int64_t written_ = 0;  // lines
  std::int64_t bytes_ = 0;
  bool bytesFull_ = false;
  bool tracedProgramRan_ = false;
  // The last text seen of each watched variable, by program and name.
  std::map<std::pair<std::int32_t, std::string>, std::string> seen_;
};

}  // namespace keplets
