// What the session costs: the hooks of an idle pass, recorded and not, and
// writing the session as a run ends (after the panic screen has gone out) at
// sizes up to the 64 MB limit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "platform/headless_backend.h"

namespace keplets {
namespace {

// The readings of an idle pass through the door: the mouse, the time of day,
// the clock twice, no key. The clock steps a millisecond every 2400 passes,
// as in the window.
void IdlePasses(benchmark::State& state, bool recorded) {
  HeadlessPlatform platform;
  platform.UseVirtualClock(0);
  if (recorded) platform.RecordSession();
  platform.BeginSystem();
  for (auto _ : state) {
    platform.BeginPass();
    benchmark::DoNotOptimize(platform.PollMouse());
    benchmark::DoNotOptimize(platform.TimeOfDayText());
    benchmark::DoNotOptimize(platform.ClockSeconds());
    benchmark::DoNotOptimize(platform.PollKey());
  }
}
void BM_IdlePassUnrecorded(benchmark::State& state) { IdlePasses(state, false); }
void BM_IdlePassRecorded(benchmark::State& state) { IdlePasses(state, true); }
BENCHMARK(BM_IdlePassUnrecorded);
BENCHMARK(BM_IdlePassRecorded);

// A session of about `megabytes` of idle clock steps, written as the window
// writes ./ss/session.txt.
void BM_WriteSession(benchmark::State& state) {
  SessionRecorder recorder;
  recorder.Start();
  recorder.BeginSystem();
  const std::size_t wanted = std::size_t(state.range(0)) << 20;
  std::int64_t ms = 0;
  while (recorder.Text().size() < wanted && !recorder.Limited()) {
    for (int i = 0; i < 100000; ++i) {
      for (int p = 0; p < 2400; p += 800) recorder.BeginPass();
      recorder.Clock(++ms);
    }
  }
  recorder.EndSystemByPanic();
  const std::string path =
      (std::filesystem::temp_directory_path() / "keplets-session-bench.txt").string();
  for (auto _ : state) benchmark::DoNotOptimize(ReplaceFile(path, recorder.Text()));
  std::remove(path.c_str());
  state.counters["MB"] = double(recorder.Text().size()) / (1 << 20);
}
BENCHMARK(BM_WriteSession)->Arg(1)->Arg(19)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keplets

BENCHMARK_MAIN();
