// One composition pass over eight visible 320 x 240 Keplets of six controls
// each, against a plain memory copy of the same bytes, as the main loop runs it
// on every pass; the ratio of the two speeds is printed at the end. A second
// run changes one control of every Keplet before each pass, so that every
// picture has to be painted again: the cost when programs keep their controls
// busy.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"

namespace keplets {
namespace {

constexpr std::int32_t kKeplets = 8;
constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 240;
constexpr std::int64_t kBytesPerPass = std::int64_t(kKeplets) * kWidth * kHeight * 4;

struct Desk {
  Desk() {
    platform.SetScreenMode(800, 600, 32, 2, 1);
    std::string desktop = "Desktop";
    CreateImageDC(system, desktop, 1280, 1024);
    for (std::int32_t i = 0; i < kKeplets; ++i) {
      // Two rows of four, all on the screen, so every byte is copied.
      const std::int32_t x = (i % 4) * 160;
      const std::int32_t y = (i / 4) * 360;
      std::string name = "keplet" + std::to_string(i);
      CreateKeplet(system, x, y, x + kWidth, y + kHeight, name, "Keplet " + std::to_string(i));
      const std::int32_t k = system.keplets.HighestIndex();
      AddControl(k, "ok", kButton, 10, 10, 80, 24, "OK");
      AddControl(k, "cancel", kButton, 100, 10, 80, 24, "Cancel this and that");
      AddControl(k, "long", kButton, 10, 50, 140, 60,
                 "A caption long enough to be broken into several lines");
      AddControl(k, "tick", kCheckBox, 10, 120, 200, 12, "Remember me");
      AddControl(k, "scroll", kScrollBar, 10, 150, 200, 12, "", 40);
      AddControl(k, "progress", kProgressBar, 10, 180, 200, 12, "", 65);
    }
  }

  void AddControl(std::int32_t k, const char* name, std::int32_t type, std::int32_t x,
                  std::int32_t y, std::int32_t width, std::int32_t height, const char* text,
                  std::int32_t value = 0) {
    CreateControl(system, k, 0, name, type);
    const std::pair<const char*, std::string> properties[] = {{"x", std::to_string(x)},
                                                              {"y", std::to_string(y)},
                                                              {"width", std::to_string(width)},
                                                              {"height", std::to_string(height)},
                                                              {"text", text},
                                                              {"value", std::to_string(value)},
                                                              {"visible", "1"},
                                                              {"enabled", "1"}};
    for (const auto& [property, value_text] : properties)
      SetControlProperty(system, k, name, property, value_text);
  }

  HeadlessPlatform platform;
  System system{platform};
};

void BM_ComposeKeplets(benchmark::State& state) {
  Desk desk;
  for (auto _ : state) {
    ComposeKeplets(desk.system);
    benchmark::DoNotOptimize(desk.platform.Screen()->pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerPass);
}
BENCHMARK(BM_ComposeKeplets)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ComposeKepletsRepaintingEveryPass(benchmark::State& state) {
  Desk desk;
  std::int32_t fill = 0;
  for (auto _ : state) {
    fill = (fill + 1) % 101;
    ControlTable& controls = desk.system.controls;
    for (std::uint32_t n = 1; n <= controls.Count(); ++n)
      if (controls.Number(n).type == kProgressBar) controls.Edit(n).value = fill;
    ComposeKeplets(desk.system);
    benchmark::DoNotOptimize(desk.platform.Screen()->pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerPass);
}
BENCHMARK(BM_ComposeKepletsRepaintingEveryPass)->Repetitions(5)->ReportAggregatesOnly(true);

// The worst case for composing by changes: every pixel of every Keplet is
// drawn anew before each pass, through the hand-out for drawing as a
// program's drawing is. With the tracking of changes off, this is the whole
// composition as it always was.
void BM_ComposeKepletsAllChanging(benchmark::State& state) {
  Desk desk;
  desk.system.shortcuts.Set(Shortcuts::kWholeComposition, state.range(0) == 1);
  ComposeKeplets(desk.system);
  std::uint32_t colour = 0xFF000000;
  for (auto _ : state) {
    colour += 0x010203;
    for (std::int32_t i = 0; i < kKeplets; ++i) {
      std::string name = "keplet" + std::to_string(i);
      desk.platform.DrawLine(ImageDCForDrawing(desk.system, name), 0, 0, kWidth - 1, kHeight - 1,
                             colour, Shape::FilledBox);
    }
    ComposeKeplets(desk.system);
    benchmark::DoNotOptimize(desk.platform.Screen()->pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerPass);
}
BENCHMARK(BM_ComposeKepletsAllChanging)
    ->ArgName("tracking")
    ->Arg(1)
    ->Arg(0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MemcpySameBytes(benchmark::State& state) {
  // Eight separate sources into one target of the screen's size, as the pass
  // copies eight images onto one screen.
  std::vector<std::vector<std::uint8_t>> sources(
      kKeplets, std::vector<std::uint8_t>(kWidth * kHeight * 4, 7));
  std::vector<std::uint8_t> target(800 * 600 * 4);
  for (auto _ : state) {
    for (std::int32_t i = 0; i < kKeplets; ++i) {
      const std::size_t offset = std::size_t(i % 4) * 160 * 4 + std::size_t(i / 4) * 360 * 800 * 4;
      for (std::int32_t row = 0; row < kHeight; ++row)
        std::memcpy(target.data() + offset + std::size_t(row) * 800 * 4,
                    sources[std::size_t(i)].data() + std::size_t(row) * kWidth * 4, kWidth * 4);
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerPass);
}
BENCHMARK(BM_MemcpySameBytes)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace keplets

int main(int argc, char** argv) {
  return keplets::bench::RunBenchmarks(argc, argv, [](const keplets::bench::RatioReporter& r) {
    r.PrintSpeedRatio("BM_ComposeKeplets", "BM_MemcpySameBytes",
                      "ComposeKeplets, controls unchanged: speed / memcpy's (goal 0.70 or more)");
    r.PrintSpeedRatio("BM_ComposeKepletsRepaintingEveryPass", "BM_MemcpySameBytes",
                      "ComposeKeplets, a control of every Keplet changed before each pass: "
                      "speed / memcpy's");
    r.PrintTimeRatio("BM_ComposeKepletsAllChanging/tracking:1",
                     "BM_ComposeKepletsAllChanging/tracking:0");
    std::printf("(every pixel of eight Keplets changed before each pass: goal 1.1 or less)\n");
  });
}
