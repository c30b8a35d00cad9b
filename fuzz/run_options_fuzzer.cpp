// keplets-run's option, event-script and session parsers: the input is the
// command line's arguments separated by NUL bytes, then (after two NUL bytes)
// an event script or a session. No fault, whatever they are; what is accepted
// configures a headless platform that then runs a few passes of its own, and
// a session is played back, recorded again and must read back whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keplets_run/run_options.h"
#include "platform/headless_backend.h"
#include "platform/session.h"

namespace {

// Each system of the session for a few passes, with the readings the kernel
// takes, into a recording of its own; that recording must read back.
void PlayBack(const keplets::Session& session) {
  using namespace keplets;
  HeadlessPlatform platform;
  platform.RecordSession();
  for (const SystemSession& system : session.systems) {
    platform.PlaySession(system);
    try {
      platform.BeginSystem();
      platform.TimeOfDayText();
      platform.SetScreenMode(800, 600, 32, 2, 1);
      platform.SeedRandom();
      for (std::int64_t pass = 1; pass <= system.endPass && pass <= 64; ++pass) {
        platform.BeginPass();
        platform.PollMouse();
        platform.ClockSeconds();
        platform.ClockSeconds();
        platform.PollKey();
        platform.TimeOfDayText();
      }
    } catch (const ReplayDiverged&) {
      // The session asked for other readings: the replay stops there.
    }
  }
  Session again;
  if (ParseSession("again", platform.Recorder().Text(), again)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keplets;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find(std::string_view("\0\0", 2));
  const std::string_view commandLine = input.substr(0, split);
  const std::string script(split == std::string_view::npos ? "" : input.substr(split + 2));

  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start <= commandLine.size()) {
    const std::size_t end = commandLine.find('\0', start);
    arguments.emplace_back(commandLine.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  RunOptions options;
  ParseRunOptions(arguments, options);
  Session session;
  if (!ParseSession("session.txt", script, session)) PlayBack(session);
  std::vector<TimedEvent> events;
  if (ParseEventScript("events.txt", script, events)) return 0;

  HeadlessPlatform platform;
  ConfigurePlatform(options, events, platform);
  for (int pass = 0; pass < 4; ++pass) {
    platform.BeginPass();
    platform.PollMouse();
    platform.PollKey();
    platform.ClockSeconds();
    platform.TimeOfDayText();
  }
  return 0;
}
