// keplets-run: the whole system in the current directory, exactly as the
// desktop runs it, on the headless backend, for automation, tests and app
// authors.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "keplets_run/run_options.h"
#include "keplets_run/state_dump.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"

namespace {

constexpr const char* kUsage =
    "usage: keplets-run [--passes N] [--clock MS] [--time HH:MM:SS] [--seed N]\n"
    "                   [--events FILE] [--no-mouse] [--modes WxHxD,...|none]\n"
    "                   [--dump-vars FILE] [--dump-state FILE] [--screenshot FILE]\n";

void WriteResults(const keplets::RunOptions& options, keplets::System& system) {
  using namespace keplets;
  if (options.dumpVars && !ReplaceFile(*options.dumpVars, DumpVariables(system)))
    std::cerr << "keplets-run: cannot write " << *options.dumpVars << "\n";
  if (options.dumpState && !ReplaceFile(*options.dumpState, DumpState(system)))
    std::cerr << "keplets-run: cannot write " << *options.dumpState << "\n";
  if (options.screenshot) {
    if (system.platform.Screen() == nullptr)
      std::cerr << "keplets-run: no screenshot: the run ended in text mode\n";
    else if (!system.platform.SaveScreenBitmap(*options.screenshot))
      std::cerr << "keplets-run: cannot write " << *options.screenshot << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace keplets;
  RunOptions options;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const auto error = ParseRunOptions(arguments, options)) {
    std::cerr << "keplets-run: " << *error << "\n" << kUsage;
    return 2;
  }
  std::vector<TimedEvent> events;
  if (options.eventsFile) {
    const auto text = ReadFileBytes(*options.eventsFile);
    if (!text) {
      std::cerr << "keplets-run: cannot read " << *options.eventsFile << "\n";
      return 2;
    }
    if (const auto error = ParseEventScript(*options.eventsFile, *text, events)) {
      std::cerr << "keplets-run: " << *error << "\n";
      return 2;
    }
  }

  HeadlessPlatform platform;
  ConfigurePlatform(options, events, platform);
  System system(platform);
  try {
    StartUp(system);
    for (std::int64_t pass = 1; !options.passes || pass <= *options.passes; ++pass) RunPass(system);
  } catch (const ProcessExit& exit) {
    // A panic ends the run; what the options ask for is still written.
    WriteResults(options, system);
    std::fflush(stdout);
    return exit.code;
  }
  WriteResults(options, system);
  return 0;
}
