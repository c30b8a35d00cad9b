// The system in a window. It reads no command line; the run ends only through
// a panic screen, whose exit status becomes the process's.
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/sdl_backend.h"

int main() {
  try {
    keplets::SdlPlatform platform;
    keplets::System system(platform);
    keplets::KernelMain(system);
  } catch (const keplets::ProcessExit& exit) {
    return exit.code;
  }
}
