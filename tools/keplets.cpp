// The system in a window. It reads no command line; the run ends only through
// a panic screen, whose exit status becomes the process's. For measurements,
// KEPLETS_WHOLE_COMPOSITION=1 makes every pass copy every visible Keplet
// whole and every picture go to the window whole.
#include <cstdlib>
#include <string_view>

#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/sdl_backend.h"

int main() {
  try {
    keplets::SdlPlatform platform;
    keplets::System system(platform);
    const char* whole = std::getenv("KEPLETS_WHOLE_COMPOSITION");
    if (whole != nullptr && std::string_view(whole) == "1")
      keplets::SetChangeTracking(system, false);
    keplets::KernelMain(system);
  } catch (const keplets::ProcessExit& exit) {
    return exit.code;
  }
}
