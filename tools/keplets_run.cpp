// keplets-run: the whole system in the current directory, exactly as the
// desktop runs it, on the headless backend, for automation, tests and app
// authors.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "keplets_run/pictures.h"
#include "keplets_run/run_options.h"
#include "keplets_run/state_dump.h"
#include "keplets_run/trace.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"

namespace {

keplets::cli::ProgramInfo HelpInfo() {
  return {
      "keplets-run",
      "[OPTION]...",
      "Runs DOS Keplets on a headless screen in the current folder, exactly as the\n"
      "desktop runs there: ./apps/shell.kps at start-up, ./images/cupcake.bmp as the\n"
      "wallpaper, ./ss/ss.bmp for screenshots, ./debuglog.txt for panics.",
      keplets::RunOptionTable(),
      "Without --passes the run goes on until it ends through the panic screen, which\n"
      "is printed on standard output. Exit status: that of the run (0 after a panic\n"
      "or the last pass), 2 on a mistake in the command line or the events file.\n",
  };
}

void SaveScreenshot(keplets::System& system, const std::string& path) {
  if (system.platform.Screen() == nullptr)
    std::cerr << "keplets-run: no screenshot: the run ended in text mode\n";
  else if (!keplets::SaveScreenPicture(system, path))
    std::cerr << "keplets-run: cannot write " << path << "\n";
}

// Writes the file `make` gives; memory running out on the way is a failure
// to write it like any other.
template <typename Make>
void WriteDump(const std::string& path, Make make) {
  bool written = false;
  try {
    written = keplets::ReplaceFile(path, make());
  } catch (const std::bad_alloc&) {
  }
  if (!written) std::cerr << "keplets-run: cannot write " << path << "\n";
}

void WriteResults(const keplets::RunOptions& options, keplets::System& system,
                  keplets::RecordingFile* recording) {
  using namespace keplets;
  if (options.dumpVars) WriteDump(*options.dumpVars, [&] { return DumpVariables(system); });
  if (options.dumpState) WriteDump(*options.dumpState, [&] { return DumpState(system); });
  if (options.screenshot && options.screenshotAt.empty())
    SaveScreenshot(system, *options.screenshot);
  if (recording != nullptr) recording->Finish();
}

}  // namespace

int main(int argc, char** argv) try {
  using namespace keplets;
  // A file-size limit makes a write fail (and be reported) instead of
  // ending the run.
  std::signal(SIGXFSZ, SIG_IGN);
  RunOptions options;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const auto error = ParseRunOptions(arguments, options))
    return cli::UsageMistake(HelpInfo(), *error, std::cerr);
  if (!options.answer.empty())
    return *cli::AnswerHelpOrVersion(HelpInfo(), options.answer, std::cout);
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
  system.shortcuts = options.shortcuts;
  std::optional<RunTrace> trace;
  if (options.trace || options.traceProgram || !options.watch.empty()) {
    trace.emplace(TraceSettings{options.trace, options.traceProgram, options.watch,
                                options.traceLimit, options.traceBytes},
                  std::cout);
    system.observer = &*trace;
  }
  std::optional<RecordingFile> recording;
  if (options.record)
    recording.emplace(*options.record, system.shortcuts.On(Shortcuts::kRepeatedFrames), std::cerr);
  auto nextShot = options.screenshotAt.begin();
  try {
    StartUp(system);
    for (std::int64_t pass = 1; !options.passes || pass <= *options.passes; ++pass) {
      if (trace) trace->SetPass(pass);
      RunPass(system);
      if (nextShot != options.screenshotAt.end() && *nextShot == pass)
        SaveScreenshot(system, ScreenshotNameAt(*options.screenshot, *nextShot++));
      if (recording && (pass - 1) % options.recordEvery == 0 && platform.Screen() != nullptr)
        recording->AddFrame(*platform.Screen(), platform.ClockSeconds());
    }
  } catch (const ProcessExit& exit) {
    // A panic ends the run; what the options ask for is still written.
    WriteResults(options, system, recording ? &*recording : nullptr);
    std::cout.flush();
    std::fflush(stdout);
    return exit.code;
  }
  WriteResults(options, system, recording ? &*recording : nullptr);
  std::cout.flush();
  return 0;
} catch (const std::bad_alloc&) {
  // Outside the passes, where the system's own panic does not reach.
  std::cerr << "keplets-run: out of memory\n";
  return 1;
}
