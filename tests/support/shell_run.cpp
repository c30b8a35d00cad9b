#include "tests/support/shell_run.h"

#include "kernel/kernel.h"
#include "script/interpreter.h"

namespace keplets::testing {

ShellRun::ShellRun(const std::string& shellBytes, std::int64_t clockMs) {
  platform.UseVirtualClock(clockMs);
  platform.FixSeed(7);
  WriteFile("apps/shell.kps", shellBytes);
  StartUp(system);
}

void ShellRun::Passes(int n) {
  for (int i = 0; i < n; ++i) RunPass(system);
}

std::string ShellRun::Variable(const std::string& name) {
  std::string scoped = ScopedName(system, 0, name);
  return system.variables.GetVariable(scoped);
}

void ShellRun::Click(std::int32_t x, std::int32_t y) {
  platform.SetMouse(x, y, 1);
  Passes(1);
  platform.SetMouse(x, y, 0);
  Passes(1);
}

}  // namespace keplets::testing
