// A KPS file as the shell (and as the screen saver) through the real start-up
// and a bounded number of passes of the main loop, with mouse moves, clicks,
// drags and keys derived from the file's bytes. A panic is an ordinary end.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"

namespace {

using namespace keplets;

constexpr int kMaxPasses = 48;

// Keys the system itself acts on, and a few a program reads.
constexpr const char* kKeys[] = {"a", "Z", "1", " ", "\r", "\b", "*", "\x1b"};
constexpr int kScanCodes[] = {59, 60, 61, 62, 72, 80};

ScriptedEvent RandomEvent(std::mt19937_64& random) {
  ScriptedEvent event;
  const auto pick = [&](std::uint64_t n) { return std::int32_t(random() % n); };
  switch (pick(4)) {
    case 0:
    case 1:
      event.kind = ScriptedEvent::Kind::Mouse;
      event.x = pick(1300) - 10;
      event.y = pick(1040) - 10;
      event.buttons = pick(4);
      break;
    case 2:
      // Escape ends the run; keep it rare.
      event.key = kKeys[pick(std::size(kKeys) - (pick(8) == 0 ? 0 : 1))];
      break;
    default:
      event.key = std::string(1, '\xff') + char(kScanCodes[pick(std::size(kScanCodes))]);
      break;
  }
  return event;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  fuzz::WriteBytes(kShellPath, file);
  fuzz::WriteBytes(kScreenSaverPath, file);

  std::mt19937_64 random(fuzz::HashBytes(data, size));
  const int passes = 1 + int(random() % kMaxPasses);
  HeadlessPlatform platform;
  platform.TextConsole().SetOutput(fuzz::NullOutput());
  constexpr std::int64_t kSteps[] = {10, 250, 1000, 60000};
  platform.UseVirtualClock(kSteps[random() % std::size(kSteps)]);
  platform.FixSeed(random());
  for (int pass = 1; pass <= passes; ++pass)
    if (random() % 3 == 0) platform.AddEvent(pass, RandomEvent(random));

  System system(platform);
  // A program that grows without bound meets the ceiling in a few passes
  // rather than after seconds of copying.
  system.memory.SetCeiling(std::uint64_t{32} << 20);
  try {
    StartUp(system);
    // Some runs start just short of the screen saver, so that it loads.
    if (random() % 4 == 0) system.kernel.idle = kIdleTicksForScreenSaver - 1;
    for (int pass = 1; pass <= passes; ++pass) RunPass(system);
  } catch (const ProcessExit&) {
  }
  std::remove("./debuglog.txt");
  return 0;
}
