// The system in a web page. The page's folder apps/, images/ and ss/ lives in
// the browser's storage (web/page.js keeps it there and brings the shipped
// files in); the main loop's pass is the kernel's own, run for most of every
// animation frame, after which the picture goes out and the browser has
// control again. A panic shows its text screen on the page and ends the run.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/web_backend.h"
#include "web/playground_exports.h"

// The page's side (web/page.js).
EM_JS(void, keplets_page_started, (void* run), { Module.kepletsPage.started(run); });
EM_JS(void, keplets_page_first_picture, (), { Module.kepletsPage.firstPicture(); });
EM_JS(void, keplets_page_fresh_system, (), { Module.kepletsPage.freshSystem(); });
EM_JS(void, keplets_page_ended, (), { Module.kepletsPage.systemEnded(); });
EM_JS(void, keplets_page_screenshot_saved, (), { Module.kepletsPage.screenshotSaved(); });
EM_JS(void, keplets_page_persist, (), { Module.kepletsPage.persist(); });
EM_JS(void, keplets_page_say, (const char* text), { Module.kepletsPage.say(UTF8ToString(text)); });

namespace keplets {
namespace {


constexpr const char* kRunFolder = "/keplets";
constexpr const char* kUserApp = "./apps/user.kps";
constexpr const char* kUserAppButton = "Run user.kps";
// How long a restarted shell may take to show its user-app button.
constexpr double kButtonPatienceMs = 5000;
// The share of an animation frame the passes take; the rest is the browser's.
constexpr double kFrameShare = 0.97;
constexpr double kLongestBudgetMs = 50;
constexpr double kLongestFrameMs = 100;

struct WebRun {
  WebPlatform platform;
  std::unique_ptr<System> system;
  bool running = false;  // false once a panic has ended the run
  bool framesRunning = false;
  bool pictureShown = false;
  double passes = 0;
  double lastFrame = 0;
  // The display's frame interval is the shortest of the last few: a frame the
  // browser missed says nothing about the display, and counting it in would
  // give the passes more time and so miss more frames.
  std::array<double, 16> intervals{};
  std::size_t nextInterval = 0;
  double frameInterval = 1000.0 / 60.0;
  bool leaving = false;  // the page is being loaded again: no more frames
  bool userAppDropped = false;
  double waitingForButtonSince = -1;
  std::uint64_t screenshotsSeen = 0;  // the platform's count of screenshots saved, as last told
  std::string session;                // the text the page last asked for
  // The playground's: the inspector, the passes before the current system
  // (its trace counts from there), the last program assembled, and the last
  // answer to the page.
  Inspector inspector;
  double passesBeforeSystem = 0;
  std::string assembled;
  std::string answer;
};

void Start(WebRun& run) {
  if (run.system) run.inspector.StopTrace(*run.system);
  run.system = std::make_unique<System>(run.platform);
  run.passesBeforeSystem = run.passes;
  keplets_page_fresh_system();
  run.running = true;
  try {
    StartUp(*run.system);
  } catch (const ProcessExit&) {
    run.running = false;
  }
}

bool UserAppLoaded(const System& system) {
  return std::any_of(system.programs.entries.begin(), system.programs.entries.end(),
                     [](const Program& p) { return p.fileName == kUserApp; });
}

// A point of the shell's user-app button where a click reaches that button
// and no other control; false while there is none.
bool UserAppButtonPoint(System& system, std::int32_t& x, std::int32_t& y) {
  const ControlTable& controls = system.controls;
  for (std::uint32_t n = 1; n <= controls.Count(); ++n) {
    const Control& control = controls.Number(n);
    if (control.type != kButton || control.program != 0 || control.enabled != 1 ||
        control.text != kUserAppButton) {
      continue;
    }
    const Keplet& keplet = system.keplets.At(control.keplet);
    const std::int64_t left = keplet.x1 + kClientLeft + control.x;
    const std::int64_t top = keplet.y1 + ClientTop(keplet.hasCaption) + control.y;
    // The centre first; another Keplet's control may lie over it.
    const auto reaches = [&](std::int64_t px, std::int64_t py) {
      if (ControlAt(system, std::int32_t(px), std::int32_t(py)) != std::int32_t(n)) return false;
      x = std::int32_t(px);
      y = std::int32_t(py);
      return true;
    };
    if (reaches(left + control.width / 2, top + control.height / 2)) return true;
    for (std::int64_t dy = 1; dy < control.height; ++dy) {
      for (std::int64_t dx = 1; dx < control.width; ++dx) {
        if (reaches(left + dx, top + dy)) return true;
      }
    }
  }
  return false;
}

// A dropped app runs through the shell's button, as a user would start it. A
// program once loaded stays, so a second one needs a fresh system.
void StartDroppedApp(WebRun& run, double now) {
  if (run.userAppDropped) {
    run.userAppDropped = false;
    if (!run.running || UserAppLoaded(*run.system)) Start(run);
    run.waitingForButtonSince = now;
  }
  if (run.waitingForButtonSince < 0 || !run.running) return;
  std::int32_t x = 0, y = 0;
  if (UserAppButtonPoint(*run.system, x, y)) {
    run.platform.QueueClick(x, y);
    run.waitingForButtonSince = -1;
  } else if (now - run.waitingForButtonSince > kButtonPatienceMs) {
    run.waitingForButtonSince = -1;
    keplets_page_say("The shell shows no \"Run user.kps\" button to start the app with.");
  }
}

// The run ended by a panic: its text screen on the page.
void EndRun(WebRun& run) {
  run.running = false;
  run.platform.ShowTextScreen();
  keplets_page_persist();  // the debug log's new lines
  keplets_page_ended();
}

// Passes until the budget in milliseconds is spent (one at least), then the
// picture goes out. False once a panic has ended the run.
bool RunPasses(WebRun& run, double budget) {
  // The backend reads the browser's clock every few passes; a fresh reading
  // starts the passes.
  run.platform.ReadClock();
  const double start = run.platform.ClockMs();
  try {
    // Traced, every pass tells the trace its number; otherwise nothing more.
    if (run.inspector.Tracing()) {
      do {
        run.inspector.SetPass(std::int64_t(run.passes - run.passesBeforeSystem) + 1);
        RunPass(*run.system);
        ++run.passes;
      } while (run.platform.ClockMs() - start < budget);
    } else {
      do {
        RunPass(*run.system);
        ++run.passes;
      } while (run.platform.ClockMs() - start < budget);
    }
  } catch (const ProcessExit&) {
    EndRun(run);
    return false;
  }

  if (run.platform.Present() && !run.pictureShown) {
    run.pictureShown = true;
    keplets_page_first_picture();
  }
  // The platform counts the screenshots it saved: no look at the file every frame.
  if (run.platform.ScreenshotsSaved() != run.screenshotsSeen) {
    run.screenshotsSeen = run.platform.ScreenshotsSaved();
    keplets_page_persist();
    keplets_page_screenshot_saved();
  }
  return true;
}

EM_BOOL Frame(double now, void* data);

void RunFrames(WebRun& run) {
  if (run.framesRunning) return;
  run.framesRunning = true;
  emscripten_request_animation_frame_loop(Frame, &run);
}

EM_BOOL StopFrames(WebRun& run) {
  run.framesRunning = false;
  return EM_FALSE;
}

EM_BOOL Frame(double now, void* data) {
  WebRun& run = *static_cast<WebRun*>(data);
  if (run.leaving) return StopFrames(run);
  // A page hidden for a while comes back with one long gap, which says
  // nothing about the display's rate.
  if (run.lastFrame > 0) {
    const double interval = std::min(now - run.lastFrame, kLongestFrameMs);
    run.intervals[run.nextInterval] = interval;
    run.nextInterval = (run.nextInterval + 1) % run.intervals.size();
    double shortest = kLongestFrameMs;
    for (const double seen : run.intervals) {
      if (seen > 0) shortest = std::min(shortest, seen);
    }
    run.frameInterval = shortest;
  }
  run.lastFrame = now;
  StartDroppedApp(run, now);
  if (!run.running) return StopFrames(run);

  const double budget = std::min(run.frameInterval * kFrameShare, kLongestBudgetMs);
  return RunPasses(run, budget) ? EM_TRUE : StopFrames(run);
}

// The watched names the page gives, one a line.
std::vector<std::string> WatchedNames(const char* watched) {
  std::vector<std::string> names;
  std::string_view rest = watched;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (end > 0) names.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return names;
}
}  // namespace
}  // namespace keplets

// Called by the page once it has written a dropped file to ./apps/user.kps.
extern "C" EMSCRIPTEN_KEEPALIVE void keplets_web_user_app_dropped(void* data) {
  auto& run = *static_cast<keplets::WebRun*>(data);
  run.userAppDropped = true;
  keplets::RunFrames(run);  // a panic may have stopped them
}

// The session of every system since the page loaded, as text in the
// module's memory until the next call; keplets_web_session_length tells its
// length.
extern "C" EMSCRIPTEN_KEEPALIVE const char* keplets_web_session(void* data) {
  auto& run = *static_cast<keplets::WebRun*>(data);
  run.session = run.platform.Recorder().Text();
  return run.session.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE double keplets_web_session_length(void* data) {
  return double(static_cast<keplets::WebRun*>(data)->session.size());
}

// Called by the page as it loads itself again: the frames stop.
extern "C" EMSCRIPTEN_KEEPALIVE void keplets_web_leave(void* data) {
  static_cast<keplets::WebRun*>(data)->leaving = true;
}

// Called by the page when the area around the canvas changed size without the
// window doing so: the canvas is placed again.
extern "C" EMSCRIPTEN_KEEPALIVE void keplets_web_area_changed(void* data) {
  static_cast<keplets::WebRun*>(data)->platform.Refit();
}

// The passes of the main loop run since the page loaded.
extern "C" EMSCRIPTEN_KEEPALIVE double keplets_web_passes(void* data) {
  return static_cast<keplets::WebRun*>(data)->passes;
}

// The playground's calls. Each answer stays valid until the next call.

// Assembles the source (UTF-8 bytes) as kpsasm assembles FILE_NAME; the
// answer is JSON (AssembleForPage), the program is kept for the two below.
extern "C" EMSCRIPTEN_KEEPALIVE const char* keplets_web_assemble(void* data, const char* source,
                                                                 std::size_t size,
                                                                 const char* fileName) {
  auto& run = *static_cast<keplets::WebRun*>(data);
  run.answer = keplets::AssembleForPage(std::string_view(source, size), fileName, run.assembled);
  return run.answer.c_str();
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* keplets_web_assembled(void* data) {
  return static_cast<keplets::WebRun*>(data)->assembled.data();
}
extern "C" EMSCRIPTEN_KEEPALIVE std::size_t keplets_web_assembled_size(void* data) {
  return static_cast<keplets::WebRun*>(data)->assembled.size();
}

// The inspector's readings, JSON; WATCHED is the watched names, one a line.
extern "C" EMSCRIPTEN_KEEPALIVE const char* keplets_web_programs(void* data) {
  auto& run = *static_cast<keplets::WebRun*>(data);
  run.answer = keplets::Inspector::Programs(*run.system);
  return run.answer.c_str();
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* keplets_web_variables(void* data, std::int32_t program,
                                                                  const char* watched) {
  auto& run = *static_cast<keplets::WebRun*>(data);
  run.answer = keplets::Inspector::Variables(*run.system, program, keplets::WatchedNames(watched));
  return run.answer.c_str();
}
// Traces the program (with the watched names' changes) from now on; a
// negative program stops the trace.
extern "C" EMSCRIPTEN_KEEPALIVE void keplets_web_trace(void* data, std::int32_t program,
                                                       const char* watched) {
  auto& run = *static_cast<keplets::WebRun*>(data);
  if (program < 0)
    run.inspector.StopTrace(*run.system);
  else
    run.inspector.StartTrace(*run.system, program, keplets::WatchedNames(watched));
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* keplets_web_trace_lines(void* data) {
  auto& run = *static_cast<keplets::WebRun*>(data);
  run.answer = run.inspector.TraceLines();
  return run.answer.c_str();
}

int main() {
  using namespace keplets;
  // Lives as long as the page; main returns, the frames go on.
  auto* run = new WebRun;
  run->platform.RecordSession();
  // The page has laid the shipped files over the stored folder.
  std::error_code error;
  std::filesystem::current_path(kRunFolder, error);
  keplets_page_started(run);
  Start(*run);
  // The first picture goes out after the first pass, without waiting for a
  // frame; the shipped files are saved after it, and the frames go on.
  if (!run->running) {
    EndRun(*run);
  } else if (RunPasses(*run, 0)) {
    keplets_page_persist();
    RunFrames(*run);
  }
  return 0;
}
