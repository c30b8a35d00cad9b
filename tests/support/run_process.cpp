/*
 * Runs shell commands and gives back their exit status and outputs, which pass through stdout.txt
 * and stderr.txt in the current directory and are overwritten by the next call.
 */
#include "tests/support/run_process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/test_system.h"

namespace keplets::testing {

Outcome RunCommand(const std::string& command) {
  const int raw = std::system((command + " >stdout.txt 2>stderr.txt </dev/null").c_str());
  Outcome outcome;
  // WEXITSTATUS has meaning only after a normal exit, so anything else gives -1.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = ReadFile("stdout.txt");
  outcome.err = ReadFile("stderr.txt");
  return outcome;
}

Outcome RunKepletsRun(const std::string& arguments) {
  return RunCommand(std::string(KEPLETS_BINARY_DIR) + "/keplets-run " + arguments);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace keplets::testing
