// The kernel spine's speed figures: the opaque copy against memcpy, variable
// lookups as the store grows, and passes of the headless main loop.
#include <cstring>
#include <string>

#include "bench/bench_ratio.h"
#include "bench/memcpy_rows.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"

namespace keplets {
namespace {

void BM_PutImage800x600(benchmark::State& state) {
  Image screen, image;
  InitImage(screen, 800, 600, 4, 0xFF000000);
  InitImage(image, 800, 600, 4, 0xFF123456);
  for (auto _ : state) {
    PutImage(screen, 0, 0, image);
    benchmark::DoNotOptimize(screen.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 800 * 600 * 4);
}
BENCHMARK(BM_PutImage800x600);

void BM_MemcpyRows800x600(benchmark::State& state) { bench::MemcpyRows(state, 800, 600); }
BENCHMARK(BM_MemcpyRows800x600);

// A program variable looked up behind n others, as the interpreter names it.
void BM_GetProgramVariable(benchmark::State& state) {
  VariableStore store;
  const auto count = state.range(0);
  for (std::int64_t i = 0; i < count; ++i) {
    std::string type = "integer";
    store.DefineVariable(std::to_string(100000000 + i) + ".count", type, "1");
  }
  const std::string wanted = std::to_string(100000000 + count - 1) + ".count";
  for (auto _ : state) {
    std::string name = wanted;
    benchmark::DoNotOptimize(store.GetVariable(name));
  }
}
BENCHMARK(BM_GetProgramVariable)->Arg(50)->Arg(100000);

void BM_HeadlessPass(benchmark::State& state) {
  HeadlessPlatform platform;
  System system(platform);
  StartUp(system);
  for (auto _ : state) RunPass(system);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadlessPass);

}  // namespace
}  // namespace keplets

int main(int argc, char** argv) {
  return keplets::bench::RunBenchmarks(argc, argv, [](const keplets::bench::RatioReporter& r) {
    r.PrintSpeedRatio("BM_PutImage800x600", "BM_MemcpyRows800x600");
    r.PrintTimeRatio("BM_GetProgramVariable/100000", "BM_GetProgramVariable/50");
  });
}
