// keplets-run's option and event-script parsers: the input is the command
// line's arguments separated by NUL bytes, then (after two NUL bytes) an
// event script. No fault, whatever they are; what is accepted configures a
// headless platform that then runs a few passes of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keplets_run/run_options.h"
#include "platform/headless_backend.h"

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
