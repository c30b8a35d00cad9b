// A watcher of the programs as they run, for tools that trace them. The
// system holds at most one, which may be set or cleared while it runs; with
// none set, running costs one test of a null pointer per time slice (the
// slice loop is built with and without the call).
#pragma once

#include <cstdint>
#include <string_view>

namespace keplets {

struct System;

// Why the kernel starts a handler in a program.
enum class HandlerCause : std::uint8_t { Click, Check, Uncheck, Timer };

class ProgramObserver {
 public:
  // After the slice loop has run what it found at `address` (the program
  // counter before the instruction) of the program: an instruction, or none,
  // which left the program idle.
  virtual void InstructionDone(const System& system, std::int32_t program,
                               std::int32_t address) = 0;
  // After StartHandler has set the program's program counter for the label.
  virtual void HandlerStarted(const System& system, std::int32_t program, std::string_view label,
                              HandlerCause cause) = 0;

 protected:
  ~ProgramObserver() = default;
};

}  // namespace keplets
