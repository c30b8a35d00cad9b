#include "tools/window_session.h"

#include <cstdlib>
#include <iostream>

#include "base/files.h"
#include "platform/platform.h"

namespace keplets {

bool WindowSessionWanted() {
  const char* session = std::getenv("KEPLETS_SESSION");
  return session == nullptr || std::string_view(session) != "0";
}

void WriteWindowSession(const Platform& platform, std::string_view program,
                        std::string_view shown) {
  const SessionRecorder& recorder = platform.Recorder();
  if (!ReplacePrivateFile(kWindowSessionPath, recorder.Text())) {
    std::cerr << program << ": cannot write the session to " << shown << "\n";
    return;
  }
  std::cerr << program << ": this run's session (keys typed included) is in " << shown
            << (recorder.Limited() ? ", cut at its size limit" : "")
            << "; keplets-run --replay replays it\n";
}

}  // namespace keplets
