// Running keplets-run and other programs as real processes from a test, in
// the current directory.
#pragma once

#include <string>
#include <vector>

namespace keplets::testing {

struct Outcome {
  int status = -1;  // the exit status, or -1 when the process did not exit
  std::string out;
  std::string err;
};

// Runs the shell command with no input, catching both outputs.
Outcome RunCommand(const std::string& command);
// build/keplets-run with the arguments.
Outcome RunKepletsRun(const std::string& arguments);

std::vector<std::string> Lines(const std::string& text);

}  // namespace keplets::testing
