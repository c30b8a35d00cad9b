// Passes of the whole main loop on the headless backend with the desktop's
// own apps, with the tracking of changes on and off in the same run, against
// plain memory copies of what a composition would copy:
//   - the still desktop (the shell, Notes, Monitor and Sketch open, no input)
//     against the copy of the visible Keplets' rows;
//   - one Keplet whose program paints a 16 x 16 area every pass against the
//     same Keplet whose program draws nothing, plus the copy of that area;
//   - the still desktop's screen captured: a GIF frame of it unchanged
//     against a pass, a PNG of it against a level-6 deflate of its bytes.
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/memcpy_rows.h"
#include "keplets_run/pictures.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"

namespace keplets {
namespace {

namespace fs = std::filesystem;

// A copy of the ready-to-run folder with `shell` (a program of the benchmark
// build) in place of the shell, made the current directory while it lives.
class RunFolder {
 public:
  explicit RunFolder(const std::string& shell) : previous_(fs::current_path()) {
    std::random_device device;
    path_ = fs::temp_directory_path() / ("keplets-bench-" + std::to_string(device()));
    fs::copy(KEPLETS_RUN_DIR, path_, fs::copy_options::recursive);
    fs::copy_file(path_ / "apps/shell.kps", path_ / "apps/shell_itself.kps");
    fs::copy_file(fs::path(KEPLETS_BENCH_PROGRAMS_DIR) / (shell + ".kps"), path_ / "apps/shell.kps",
                  fs::copy_options::overwrite_existing);
    fs::current_path(path_);
  }
  ~RunFolder() {
    std::error_code error;
    fs::current_path(previous_, error);
    fs::remove_all(path_, error);
  }

 private:
  fs::path previous_;
  fs::path path_;
};

// The system started in such a folder and run until its apps are open and
// have settled.
struct Desk {
  Desk(const std::string& shell, bool tracking) : folder(shell) {
    system.shortcuts.Set(Shortcuts::kWholeComposition, tracking);
    StartUp(system);
    for (int pass = 0; pass < 2000; ++pass) RunPass(system);
  }
  RunFolder folder;
  HeadlessPlatform platform;
  System system{platform};
};

void Passes(benchmark::State& state, const std::string& shell) {
  Desk desk(shell, state.range(0) == 1);
  for (auto _ : state) RunPass(desk.system);
  state.SetItemsProcessed(state.iterations());
}

void BM_StillDesktopPass(benchmark::State& state) { Passes(state, "four_apps"); }
BENCHMARK(BM_StillDesktopPass)->ArgName("tracking")->Arg(1)->Arg(0);

// Of the same pass, the composition alone: what is left of the pass beyond
// it is the apps' own work (Sketch follows the mouse in a burst of some
// seventy instructions every pass).
void BM_StillDesktopCompose(benchmark::State& state) {
  Desk desk("four_apps", state.range(0) == 1);
  for (auto _ : state) ComposeKeplets(desk.system);
}
BENCHMARK(BM_StillDesktopCompose)->ArgName("tracking")->Arg(1)->Arg(0);

void BM_Patch16Pass(benchmark::State& state) { Passes(state, "patch16"); }
BENCHMARK(BM_Patch16Pass)->ArgName("tracking")->Arg(1)->Arg(0);

void BM_Still16Pass(benchmark::State& state) { Passes(state, "still16"); }
BENCHMARK(BM_Still16Pass)->ArgName("tracking")->Arg(1)->Arg(0);

// The rows of every visible Keplet that lie on the screen, each copied from
// its image into a buffer of the screen's size with memcpy.
void BM_MemcpyVisibleRows(benchmark::State& state) {
  Desk desk("four_apps", true);
  const KepletTable& table = desk.system.keplets;
  const Image& screen = *desk.platform.Screen();
  std::vector<std::uint8_t> target(screen.pixels.size());
  struct Rows {
    const std::uint8_t* from;
    std::size_t pitch;
    std::uint8_t* to;
    std::size_t bytes;
    std::int32_t count;
  };
  std::vector<Rows> copies;
  std::int64_t bytes = 0;
  for (std::int32_t k = 1; k <= table.HighestIndex(); ++k) {
    const Keplet& keplet = table.At(k);
    if (keplet.visible != 1 || keplet.image == nullptr) continue;
    const Image& image = *keplet.image;
    const PixelRect on =
        Intersection(RectAt(keplet.x1, keplet.y1, image.width, image.height), screen.Bounds());
    if (on.Empty()) continue;
    const std::size_t width = std::size_t(on.right - on.left) * 4;
    copies.push_back({image.Row(on.top - keplet.y1) + std::size_t(on.left - keplet.x1) * 4,
                      std::size_t(image.rowPitch),
                      target.data() + std::size_t(on.top) * std::size_t(screen.rowPitch) +
                          std::size_t(on.left) * 4,
                      width, on.bottom - on.top});
    bytes += std::int64_t(width) * (on.bottom - on.top);
  }
  for (auto _ : state) {
    for (const Rows& c : copies)
      for (std::int32_t row = 0; row < c.count; ++row)
        std::memcpy(c.to + std::size_t(row) * std::size_t(screen.rowPitch),
                    c.from + std::size_t(row) * c.pitch, c.bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["keplets"] = double(copies.size());
}
BENCHMARK(BM_MemcpyVisibleRows);

// The rows of one 16 x 16 area, from an image into a screen.
void BM_Memcpy16Rows(benchmark::State& state) { bench::MemcpyRows(state, 16, 16); }
BENCHMARK(BM_Memcpy16Rows);

// A frame of the still desktop's screen, the same every time, added to a
// recording whose bytes go nowhere: known as unwritten since the last frame
// (repeats:2), compared with it (repeats:1), and searched like any other
// frame, the plain form (repeats:0).
void BM_GifUnchangedFrame(benchmark::State& state) {
  Desk desk("four_apps", true);
  const Image& screen = *desk.platform.Screen();
  GifRecording recording([](std::string_view, std::string&) { return true; }, false,
                         GifRecording::Repeats(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    if (!recording.AddFrame(screen, seconds)) state.SkipWithError("the recording failed");
    seconds += 0.01;
  }
}
BENCHMARK(BM_GifUnchangedFrame)->ArgName("repeats")->Arg(2)->Arg(1)->Arg(0);

void BM_PngScreenshot(benchmark::State& state) {
  Desk desk("four_apps", true);
  const Image& screen = *desk.platform.Screen();
  std::size_t size = 0;
  for (auto _ : state) size = EncodePng(screen).size();
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_PngScreenshot);

// The screen's colours as a PNG holds them (red, green, blue, each row after
// a filter byte), compressed by zlib at its default level.
void BM_Deflate6(benchmark::State& state) {
  Desk desk("four_apps", true);
  const Image& screen = *desk.platform.Screen();
  const std::vector<std::uint8_t> rgb = RgbPixels(screen);
  std::vector<std::uint8_t> raw;
  const std::size_t pitch = std::size_t(screen.width) * 3;
  for (std::int32_t y = 0; y < screen.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + std::ptrdiff_t(y * pitch),
               rgb.begin() + std::ptrdiff_t((y + 1) * pitch));
  }
  std::vector<std::uint8_t> out(compressBound(uLong(raw.size())));
  uLongf size = 0;
  for (auto _ : state) {
    size = uLongf(out.size());
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_Deflate6);

}  // namespace
}  // namespace keplets

int main(int argc, char** argv) {
  using keplets::bench::RatioReporter;
  return keplets::bench::RunBenchmarks(argc, argv, [](const RatioReporter& r) {
    const auto ratio = [&](const char* label, double top, double bottom) {
      if (top > 0 && bottom > 0) std::printf("%s: %.2f\n", label, top / bottom);
    };
    const double memcpy = r.TimeOf("BM_MemcpyVisibleRows");
    ratio("still desktop, tracking on: memcpy of the visible rows / pass (goal 20 or more)", memcpy,
          r.TimeOf("BM_StillDesktopPass/tracking:1"));
    ratio("still desktop, tracking off: memcpy of the visible rows / pass", memcpy,
          r.TimeOf("BM_StillDesktopPass/tracking:0"));
    ratio("still desktop, tracking on: memcpy of the visible rows / composition", memcpy,
          r.TimeOf("BM_StillDesktopCompose/tracking:1"));
    ratio("still desktop, tracking off: memcpy of the visible rows / composition", memcpy,
          r.TimeOf("BM_StillDesktopCompose/tracking:0"));
    for (const char* tracking : {"1", "0"}) {
      const std::string suffix = std::string("/tracking:") + tracking;
      const double patch = r.TimeOf("BM_Patch16Pass" + suffix);
      const double still = r.TimeOf("BM_Still16Pass" + suffix);
      const double area = r.TimeOf("BM_Memcpy16Rows");
      if (patch > 0 && still > 0 && area > 0)
        std::printf(
            "16 x 16 change a pass, tracking %s: pass / (2 x empty pass + memcpy of the area) = "
            "%.3f%s\n",
            tracking[0] == '1' ? "on" : "off", patch / (2 * still + area),
            tracking[0] == '1' ? " (goal 1 or less)" : "");
    }
    const double pass = r.TimeOf("BM_StillDesktopPass/tracking:1");
    ratio("a GIF frame of the unchanged screen, in passes of the still desktop (goal 50 or less)",
          r.TimeOf("BM_GifUnchangedFrame/repeats:2"), pass);
    ratio("the same compared with the last frame, in passes",
          r.TimeOf("BM_GifUnchangedFrame/repeats:1"), pass);
    ratio("the same searched as any frame, in passes", r.TimeOf("BM_GifUnchangedFrame/repeats:0"),
          pass);
    ratio("a PNG screenshot / a level-6 deflate of its bytes (goal 1.5 or less)",
          r.TimeOf("BM_PngScreenshot"), r.TimeOf("BM_Deflate6"));
  });
}
