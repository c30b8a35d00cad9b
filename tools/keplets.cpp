// The system in a window. It reads no command line; the run ends only through
// a panic screen, whose exit status becomes the process's. For measurements,
// KEPLETS_WHOLE_COMPOSITION=1 makes every pass copy every visible Keplet
// whole and every picture go to the window whole, and KEPLETS_NO_SHORTCUTS
// turns off the shortcuts it names (as keplets-run --no-shortcut).
// Every run records its session and writes it to ./ss/session.txt as it
// ends, after the panic screen has shown; KEPLETS_SESSION=0 records none (for
// measurements of what recording costs).
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "base/files.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/sdl_backend.h"

namespace {

constexpr const char* kSessionPath = "./ss/session.txt";

void WriteSession(const keplets::Platform& platform) {
  const keplets::SessionRecorder& recorder = platform.Recorder();
  if (!keplets::ReplacePrivateFile(kSessionPath, recorder.Text())) {
    std::cerr << "keplets: cannot write the session to " << kSessionPath << "\n";
    return;
  }
  std::cerr << "keplets: this run's session (keys typed included) is in " << kSessionPath
            << (recorder.Limited() ? ", cut at its size limit" : "")
            << "; keplets-run --replay replays it\n";
}

}  // namespace

int main() {
  keplets::SdlPlatform platform;
  const char* session = std::getenv("KEPLETS_SESSION");
  const bool recording = session == nullptr || std::string_view(session) != "0";
  if (recording) platform.RecordSession();
  try {
    keplets::System system(platform);
    const char* whole = std::getenv("KEPLETS_WHOLE_COMPOSITION");
    if (whole != nullptr && std::string_view(whole) == "1")
      system.shortcuts.Set(keplets::Shortcuts::kWholeComposition, false);
    const char* off = std::getenv("KEPLETS_NO_SHORTCUTS");
    if (off != nullptr && !keplets::TurnOffShortcuts(system.shortcuts, off)) {
      std::cerr
          << "keplets: KEPLETS_NO_SHORTCUTS takes names among composition, written-rows, "
             "control-pictures, decoded-operands, idle-slices, straight-runs, "
             "shared-literals, keplet-names, unchanged-variables, control-names, still-screens and "
             "all\n";
      return 2;
    }
    keplets::KernelMain(system);
  } catch (const keplets::ProcessExit& exit) {
    if (recording) WriteSession(platform);
    return exit.code;
  }
}
