// keplets-run: the whole system in the current directory, as the desktop
// runs it, on the headless backend, for automation, tests and app authors.
// Unlike the desktop, it ends with a status of its own when the run failed.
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
      "Runs DOS Keplets on a headless screen in the current folder, as the desktop\n"
      "runs there: ./apps/shell.kps at start-up, ./images/cupcake.bmp as the\n"
      "wallpaper, ./ss/ss.bmp for screenshots, ./debuglog.txt for panics. It differs\n"
      "from the desktop in its exit status only, which tells a failed run.",
      keplets::RunOptionTable(),
      "Without --passes the run goes on until it ends through the panic screen, which\n"
      "is printed on standard output.\n\n"
      "Exit status: 0 after the last pass or the panic of Escape (the user's way to\n"
      "end a run); 1 after any other panic (no display mode, \"Out of memory!\",\n"
      "\"Unable to create an image DC!\" and every panic with a reason), so that a\n"
      "script sees that the app failed (the desktop, keplets, ends with 0 after\n"
      "every panic), and when memory runs out outside the passes; 2 on a mistake\n"
      "in the command line, the events file or the session; 3 when a replay cannot\n"
      "follow its session (the folder's apps differ).\n",
  };
}

// Screen() is null while the system is in text mode, so there is no picture to save then. Either
// failure is only reported on standard error and leaves the exit status of the run as it was.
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

// A run that ended in a panic other than Escape failed.
constexpr int kFailedRun = 1;
constexpr std::int32_t kEscapePanic = 2;

int RunStatus(const keplets::System& system, int exitCode) {
  const std::int32_t panic = system.kernel.panic;
  if (exitCode == 0 && panic != 0 && panic != kEscapePanic) return kFailedRun;
  return exitCode;
}

// Start-up and the passes, up to `last` when given, with a picture after each
// of the passes `shots`; the exit status of the panic that ended the run, or
// nothing when the passes ran out.
std::optional<int> RunSystem(const keplets::RunOptions& options, keplets::System& system,
                             keplets::HeadlessPlatform& platform, std::optional<std::int64_t> last,
                             const std::vector<std::int64_t>& shots, keplets::RunTrace* trace,
                             keplets::RecordingFile* recording) {
  using namespace keplets;
  auto nextShot = shots.begin();
  try {
    StartUp(system);
    for (std::int64_t pass = 1; !last || pass <= *last; ++pass) {
      if (trace != nullptr) trace->SetPass(pass);
      RunPass(system);
      if (nextShot != shots.end() && *nextShot == pass)
        SaveScreenshot(system, ScreenshotNameAt(*options.screenshot, *nextShot++));
      if (recording != nullptr && (pass - 1) % options.recordEvery == 0 &&
          platform.Screen() != nullptr)
        recording->AddFrame(*platform.Screen(), platform.ClockSeconds());
    }
  } catch (const ProcessExit& exit) {
    std::cout.flush();
    std::fflush(stdout);
    return RunStatus(system, exit.code);
  }
  return std::nullopt;
}

void SaveSession(const keplets::RunOptions& options, const keplets::Platform& platform) {
  if (options.saveSession &&
      !keplets::ReplacePrivateFile(*options.saveSession, platform.Recorder().Text()))
    std::cerr << "keplets-run: cannot write " << *options.saveSession << "\n";
}

// The trace and the watch of a system, and the recording when it is the one
// recorded.
// How the recording finds a repeated frame, as the shortcuts allow.
keplets::GifRecording::Repeats Repeats(const keplets::Shortcuts& shortcuts) {
  using keplets::GifRecording;
  using keplets::Shortcuts;
  if (!shortcuts.On(Shortcuts::kRepeatedFrames)) return GifRecording::Repeats::kSearched;
  return shortcuts.On(Shortcuts::kUnwrittenFrames) ? GifRecording::Repeats::kUnwritten
                                                   : GifRecording::Repeats::kCompared;
}

struct Watchers {
  std::optional<keplets::RunTrace> trace;
  std::optional<keplets::RecordingFile> recording;

  Watchers(const keplets::RunOptions& options, keplets::System& system, bool recorded) {
    using namespace keplets;
    if (options.trace || options.traceProgram || !options.watch.empty()) {
      trace.emplace(TraceSettings{options.trace, options.traceProgram, options.watch,
                                  options.traceLimit, options.traceBytes},
                    std::cout);
      system.observer = &*trace;
    }
    if (options.record && recorded)
      recording.emplace(*options.record, Repeats(system.shortcuts), std::cerr);
  }
  keplets::RunTrace* Trace() { return trace ? &*trace : nullptr; }
  keplets::RecordingFile* Recording() { return recording ? &*recording : nullptr; }
};

// Plays the session back, each system in turn on the one platform, as the
// page ran them; what the options ask for is written after the last.
int Replay(const keplets::RunOptions& options) {
  using namespace keplets;
  std::string failure;
  const auto text = ReadWholeFile(*options.replay, failure);
  if (!text) {
    std::cerr << "keplets-run: cannot read " << *options.replay << ": " << failure << "\n";
    return 2;
  }
  Session session;
  if (const auto error = ParseSession(*options.replay, *text, session)) {
    std::cerr << "keplets-run: " << *error << "\n";
    return 2;
  }
  std::size_t first = 0, end = session.systems.size();
  if (options.replaySystem) {
    if (std::size_t(*options.replaySystem) > end) {
      std::cerr << "keplets-run: " << *options.replay << " holds " << end
                << (end == 1 ? " system" : " systems") << ", not " << *options.replaySystem << "\n";
      return 2;
    }
    first = std::size_t(*options.replaySystem) - 1;
    end = first + 1;
  }
  // A picture after the last pass would never be taken, and nothing would say so.
  if (!options.screenshotAt.empty() &&
      options.screenshotAt.back() > session.systems[end - 1].endPass) {
    std::cerr << "keplets-run: --screenshot-at " << options.screenshotAt.back()
              << " lies after the session's last pass (" << session.systems[end - 1].endPass
              << ")\n";
    return 2;
  }
  HeadlessPlatform platform;
  if (options.saveSession) platform.RecordSession();
  int status = 0;
  for (std::size_t i = first; i < end; ++i) {
    const SystemSession& recorded = session.systems[i];
    const std::string where =
        (session.systems.size() > 1 ? "system " + std::to_string(i + 1) + ", " : "") + "pass ";
    const auto diverged = [&](std::int64_t pass, const std::string& reason) {
      std::cerr << "keplets-run: " << *options.replay << ": the replay cannot follow the session "
                << "from " << where << pass << " on: " << reason << "\n";
      SaveSession(options, platform);
      return 3;
    };
    platform.PlaySession(recorded);
    System system(platform);
    system.shortcuts = options.shortcuts;
    // What the options ask for is of the last system.
    const bool lastOne = i + 1 == end;
    Watchers watchers(options, system, lastOne);
    std::optional<int> panicked;
    try {
      panicked = RunSystem(options, system, platform, recorded.endPass,
                           lastOne ? options.screenshotAt : std::vector<std::int64_t>{},
                           watchers.Trace(), watchers.Recording());
    } catch (const ReplayDiverged& divergence) {
      return diverged(divergence.pass, divergence.reason);
    }
    const std::int64_t reached = platform.Player()->Pass();
    if (recorded.end == "panic" && !panicked)
      return diverged(recorded.endPass,
                      "the recorded run ended through the panic screen here; "
                      "the replay runs on");
    if (panicked && (recorded.end != "panic" || reached != recorded.endPass))
      return diverged(reached,
                      "the replay ends through the panic screen here; the recorded run "
                      "went on to pass " +
                          std::to_string(recorded.endPass));
    if (recorded.end == "limit")
      std::cerr << "keplets-run: the session's recording stopped at " << where << recorded.endPass
                << ", at its size limit: the replay ends there\n";
    status = panicked.value_or(0);
    if (lastOne) {
      SaveSession(options, platform);
      WriteResults(options, system, watchers.Recording());
      if (watchers.Trace() != nullptr) watchers.Trace()->ReportUnused(system, std::cerr);
    }
  }
  std::cout.flush();
  return status;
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
  if (options.replay) return Replay(options);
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
  if (options.saveSession) platform.RecordSession();
  System system(platform);
  system.shortcuts = options.shortcuts;
  Watchers watchers(options, system, true);
  const std::optional<int> panicked =
      RunSystem(options, system, platform, options.passes, options.screenshotAt, watchers.Trace(),
                watchers.Recording());
  // A panic ends the run; what the options ask for is still written.
  SaveSession(options, platform);
  WriteResults(options, system, watchers.Recording());
  std::cout.flush();
  if (watchers.Trace() != nullptr) watchers.Trace()->ReportUnused(system, std::cerr);
  return panicked.value_or(0);
} catch (const std::bad_alloc&) {
  // Outside the passes, where the system's own panic does not reach.
  std::cerr << "keplets-run: out of memory\n";
  return 1;
}
