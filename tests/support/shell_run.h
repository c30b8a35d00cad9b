// A fresh system in a scratch folder of its own whose shell is a program
// given as its bytes, started up, with a virtual clock and a fixed seed.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/system.h"
#include "platform/headless_backend.h"
#include "tests/support/test_system.h"

namespace keplets::testing {

class ShellRun {
 public:
  explicit ShellRun(const std::string& shellBytes, std::int64_t clockMs = 10);

  void Passes(int n);
  // The text of the shell's variable.
  std::string Variable(const std::string& name);
  // A left click at a point of the screen, pressed for one pass.
  void Click(std::int32_t x, std::int32_t y);

  ScratchFolder folder;
  HeadlessPlatform platform;
  System system{platform};
};

}  // namespace keplets::testing
