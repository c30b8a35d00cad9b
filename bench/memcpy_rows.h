// The yardstick of the composition benchmarks: an area's rows copied from
// one image into another with plain memcpy.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/image.h"

namespace keplets::bench {

// Copies the top-left width x height pixels of an image of that size into an
// 800 x 600 screen, row by row, every iteration.
inline void MemcpyRows(benchmark::State& state, std::int32_t width, std::int32_t height) {
  Image screen, image;
  InitImage(screen, 800, 600, 4, 0xFF000000);
  InitImage(image, width, height, 4, 0xFF123456);
  const std::size_t bytes = std::size_t(width) * 4;
  for (auto _ : state) {
    for (std::int32_t y = 0; y < height; ++y) std::memcpy(screen.Row(y), image.Row(y), bytes);
    benchmark::DoNotOptimize(screen.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(bytes) * height);
}

}  // namespace keplets::bench
