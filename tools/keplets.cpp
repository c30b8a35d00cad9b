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

#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/sdl_backend.h"
#include "tools/window_session.h"

int main() {
  keplets::SdlPlatform platform;
  const bool recording = keplets::WindowSessionWanted();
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
             "shared-literals, keplet-names, unchanged-variables, control-names, still-screens, "
             "pointer-mapping and all\n";
      return 2;
    }
    keplets::KernelMain(system);
  } catch (const keplets::ProcessExit& exit) {
    if (recording) keplets::WriteWindowSession(platform, "keplets");
    return exit.code;
  }
}
