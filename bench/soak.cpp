// keplets-soak: the shipped apps for hours of virtual time with random valid
// input, run as keplets-run runs them, reporting what the run costs over time.
// It fails (status 1) on a panic, on a screen saver load that keeps more than
// 64 KB of image memory, or on growth of the process that no table accounts
// for. --events-out writes the input as an event script that keplets-run
// replays exactly with the same --clock and --seed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "keplet/compose.h"
#include "keplet/controls.h"
#include "keplet/keplets.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"

#if defined(__SANITIZE_ADDRESS__)
#define KEPLETS_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEPLETS_SOAK_SANITIZED 1
#endif
#endif

namespace {

using namespace keplets;

constexpr std::uint64_t kSaverImageLimit = 64 * 1024;
// Growth of the process that no table accounts for: the allocator's
// free lists, the screenshot's buffer, a larger screen after a mode switch.
constexpr std::uint64_t kUnaccountedAllowance = std::uint64_t{24} << 20;
// The allocator's overhead on what the budget counts: nodes of the name
// indexes, string capacities, vectors grown by doubling.
constexpr std::uint64_t kOverheadFactor = 4;

struct Settings {
  double hours = 10;
  std::int64_t clockMs = 100;
  std::uint64_t seed = 1;
  std::string runFolder = KEPLETS_RUN_FOLDER;
  std::string eventsOut;
};

std::uint64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

struct Figures {
  double wallSeconds = 0;
  std::uint64_t resident = 0;
  std::uint64_t budget = 0;
  std::uint64_t images = 0;
  std::size_t programs = 0, labels = 0, variables = 0, keplets = 0, controls = 0, timers = 0;
};

class Soak {
 public:
  explicit Soak(const Settings& settings)
      : settings_(settings), random_(settings.seed), system_(platform_) {
    platform_.UseVirtualClock(settings.clockMs);
    platform_.FixSeed(settings.seed);
    platform_.TextConsole().SetOutput(stderr);
    if (!settings.eventsOut.empty()) events_.open(settings.eventsOut);
  }

  int Run();

 private:
  std::int64_t PassesFor(double seconds) const {
    return std::max<std::int64_t>(1, std::int64_t(seconds * 1000.0 / double(settings_.clockMs)));
  }
  // Runs passes until the pass number reaches `pass`.
  void RunTo(std::int64_t pass);
  // Queues an event for the next pass and runs that pass.
  void Event(const ScriptedEvent& event);
  void Mouse(std::int32_t x, std::int32_t y, std::int32_t buttons);
  void Key(std::string key);
  void Click(std::int32_t x, std::int32_t y);

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::vector<std::int32_t> VisibleKeplets() const;
  bool ClickControlOf(std::int32_t keplet);
  bool ClickControl();
  bool PressInside();
  bool Drag();
  void Type();
  void SwitchMode();
  void Idle();
  void Step();

  Figures Measure(double wallSeconds) const;
  std::uint64_t SaverImageBytes() const;
  static void Print(const char* label, double hour, const Figures& f);

  Settings settings_;
  std::mt19937_64 random_;
  HeadlessPlatform platform_;
  System system_;
  std::ofstream events_;
  std::int64_t pass_ = 0;
  int wakes_ = 0;
};

void Soak::RunTo(std::int64_t pass) {
  while (pass_ < pass) {
    RunPass(system_);
    ++pass_;
  }
}

void Soak::Event(const ScriptedEvent& event) {
  platform_.AddEvent(pass_ + 1, event);
  if (events_) {
    events_ << pass_ + 1;
    if (event.kind == ScriptedEvent::Kind::Mouse) {
      events_ << " mouse " << event.x << ' ' << event.y << ' ' << event.buttons << '\n';
    } else {
      events_ << " key";
      for (const char c : event.key) events_ << ' ' << int(std::uint8_t(c));
      events_ << '\n';
    }
  }
  RunTo(pass_ + 1);
}

void Soak::Mouse(std::int32_t x, std::int32_t y, std::int32_t buttons) {
  ScriptedEvent event;
  event.kind = ScriptedEvent::Kind::Mouse;
  event.x = x;
  event.y = y;
  event.buttons = buttons;
  Event(event);
}

void Soak::Key(std::string key) {
  ScriptedEvent event;
  event.key = std::move(key);
  Event(event);
}

void Soak::Click(std::int32_t x, std::int32_t y) {
  Mouse(x, y, 1);
  Mouse(x, y, 0);
}

std::vector<std::int32_t> Soak::VisibleKeplets() const {
  std::vector<std::int32_t> visible;
  const KepletTable& table = system_.keplets;
  for (std::int32_t i = 1; i <= table.HighestIndex(); ++i) {
    const Keplet& k = table.At(i);
    if (k.visible == 1 && k.x2 - k.x1 > 4 && k.y2 - k.y1 > 4) visible.push_back(i);
  }
  return visible;
}

// The centre of a control on the screen.
bool ControlCentre(const System& system, std::uint32_t number, std::int32_t& x, std::int32_t& y) {
  const Control& c = system.controls.Number(number);
  if (c.enabled != 1 || c.width <= 2 || c.height <= 2) return false;
  const Keplet& k = system.keplets.At(c.keplet);
  x = std::int32_t(k.x1 + kClientLeft + c.x + c.width / 2);
  y = std::int32_t(k.y1 + ClientTop(k.hasCaption) + c.y + c.height / 2);
  const ScreenMode screen = const_cast<System&>(system).platform.GetScreenInfo();
  return x > 0 && y > 0 && x < screen.width && y < screen.height;
}

bool Soak::ClickControlOf(std::int32_t keplet) {
  if (keplet < 1 || keplet > system_.keplets.HighestIndex()) return false;
  const auto& controls = system_.controls.OfKeplet(keplet);
  if (controls.empty()) return false;
  std::int32_t x = 0, y = 0;
  if (!ControlCentre(system_, controls[std::size_t(Pick(int(controls.size())))], x, y))
    return false;
  Click(x, y);
  return true;
}

bool Soak::ClickControl() {
  // Not the shell's (the first Keplet): its buttons start apps and have a
  // weight of their own.
  const std::vector<std::int32_t> visible = VisibleKeplets();
  if (visible.empty()) return false;
  const std::int32_t keplet = visible[std::size_t(Pick(int(visible.size())))];
  return keplet != 1 && ClickControlOf(keplet);
}

bool Soak::PressInside() {
  // Presses and strokes inside a Keplet's client area (Sketch draws with
  // them); not the shell's, whose buttons have a weight of their own.
  const std::vector<std::int32_t> visible = VisibleKeplets();
  if (visible.empty()) return false;
  const std::int32_t index = visible[std::size_t(Pick(int(visible.size())))];
  if (index == 1) return false;
  const Keplet& k = system_.keplets.At(index);
  const ScreenMode screen = platform_.GetScreenInfo();
  const auto inside = [&](std::int32_t low, std::int32_t high, std::int32_t limit) {
    const std::int32_t from = std::max(low + 1, 1), to = std::min(high - 1, limit - 1);
    return from >= to ? from : from + Pick(to - from);
  };
  const std::int32_t top = k.y1 + std::int32_t(ClientTop(k.hasCaption));
  std::int32_t x = inside(k.x1, k.x2, screen.width), y = inside(top, k.y2, screen.height);
  Mouse(x, y, 1);
  for (int step = Pick(6); step > 0; --step) {
    x = std::clamp(x + Pick(21) - 10, 1, screen.width - 1);
    y = std::clamp(y + Pick(21) - 10, 1, screen.height - 1);
    Mouse(x, y, 1);
  }
  Mouse(x, y, 0);
  return true;
}

bool Soak::Drag() {
  const std::vector<std::int32_t> visible = VisibleKeplets();
  std::vector<std::int32_t> captioned;
  for (const std::int32_t i : visible)
    if (system_.keplets.At(i).hasCaption == 1) captioned.push_back(i);
  if (captioned.empty()) return false;
  const Keplet& k = system_.keplets.At(captioned[std::size_t(Pick(int(captioned.size())))]);
  const ScreenMode screen = platform_.GetScreenInfo();
  const std::int32_t width = k.x2 - k.x1;
  if (k.x1 + 4 >= screen.width || k.y1 + 6 >= screen.height || k.x1 < -4 || k.y1 < 0) return false;
  const std::int32_t grabX = k.x1 + 4 + Pick(std::max(1, std::min(width, screen.width - k.x1) - 8));
  const std::int32_t grabY = k.y1 + 6;
  // Somewhere that keeps the caption on the screen.
  const std::int32_t toX = std::clamp(grabX + Pick(401) - 200, 8, screen.width - 8);
  const std::int32_t toY = std::clamp(grabY + Pick(301) - 150, 8, screen.height - 8);
  Mouse(grabX, grabY, 1);
  for (int i = 1; i <= 4; ++i)
    Mouse(grabX + (toX - grabX) * i / 4, grabY + (toY - grabY) * i / 4, 1);
  Mouse(toX, toY, 0);
  return true;
}

void Soak::Type() {
  static constexpr const char kLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFG.,!0123456789";
  for (int n = 1 + Pick(12); n > 0; --n) Key(std::string(1, kLetters[Pick(sizeof kLetters - 1)]));
  switch (Pick(4)) {
    case 0:
      Key("\r");
      break;
    case 1:
      Key("\b");
      break;
    case 2:
      Key(std::string("\xff") + char(72 + 8 * Pick(2)));  // up or down
      break;
    default:
      break;
  }
}

void Soak::SwitchMode() {
  // F1 to F4; mostly back to 800 x 600, where the apps were laid out.
  Key(std::string("\xff") + char(Pick(3) == 0 ? 59 + Pick(4) : 60));
}

void Soak::Idle() {
  // More than five idle minutes: the saver loads. Then a click on the
  // desktop, away from where the mouse was, dismisses it.
  const std::size_t programsBefore = system_.programs.entries.size();
  RunTo(pass_ + PassesFor(310 + Pick(300)));
  if (system_.programs.entries.size() > programsBefore) ++wakes_;
  const ScreenMode screen = platform_.GetScreenInfo();
  Click(screen.width - 20 - Pick(100), screen.height - 20 - Pick(100));
  RunTo(pass_ + PassesFor(6));  // the saver's handler waits out its pause
}

// One action made from what is on the screen, then a short pause as a user
// makes; the idle spells outlast five minutes, so that the screen saver loads
// and is dismissed by a click.
void Soak::Step() {
  const int roll = Pick(100);
  bool done = true;
  if (roll < 1) {
    done = ClickControlOf(1);  // the shell's buttons start the apps
  } else if (roll < 38) {
    done = ClickControl();
  } else if (roll < 58) {
    done = PressInside();
  } else if (roll < 68) {
    done = Drag();
  } else if (roll < 94) {
    Type();
  } else if (roll < 97) {
    SwitchMode();
  } else if (roll < 99) {
    Key("*");
  } else {
    Idle();
  }
  if (done) RunTo(pass_ + PassesFor(0.3 + Pick(30) / 10.0));
}

std::uint64_t Soak::SaverImageBytes() const {
  std::vector<std::string> prefixes;
  for (const Program& p : system_.programs.entries)
    if (p.fileName == kScreenSaverPath) prefixes.push_back(std::to_string(p.number) + ".");
  std::uint64_t bytes = 0;
  for (const Keplet& k : system_.keplets.Entries())
    for (const std::string& prefix : prefixes)
      if (k.name.rfind(prefix, 0) == 0) {
        const ImageInfo info = GetImageInfo(k.image.get());
        if (info.ok) bytes += std::uint64_t(info.size);
        break;
      }
  return bytes;
}

Figures Soak::Measure(double wallSeconds) const {
  Figures f;
  f.wallSeconds = wallSeconds;
  f.resident = ResidentBytes();
  f.budget = system_.memory.Used();
  f.images = ImageMemoryTotal(system_);
  f.programs = system_.programs.entries.size();
  f.labels = system_.labels.Entries().size();
  f.variables = system_.variables.Entries().size();
  f.keplets = system_.keplets.Entries().size();
  f.controls = system_.controls.Records().size();
  f.timers = system_.timers.entries.size();
  return f;
}

void Soak::Print(const char* label, double hour, const Figures& f) {
  const auto mb = [](std::uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); };
  std::printf(
      "%-6s %5.1f h  wall %7.1f s  resident %7.1f MB  budget %6.2f MB  images %6.2f MB  "
      "programs %zu labels %zu variables %zu keplets %zu controls %zu timers %zu\n",
      label, hour, f.wallSeconds, mb(f.resident), mb(f.budget), mb(f.images), f.programs, f.labels,
      f.variables, f.keplets, f.controls, f.timers);
  std::fflush(stdout);
}

int Soak::Run() {
  const auto began = std::chrono::steady_clock::now();
  const auto wall = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  const std::int64_t passesPerHour = PassesFor(3600);
  const std::int64_t lastPass = std::int64_t(settings_.hours * double(passesPerHour));
  try {
    StartUp(system_);
    // The start: the shell up and a first look around.
    RunTo(PassesFor(60));
    const Figures start = Measure(wall());
    Print("start", 0, start);
    std::int64_t nextReport = passesPerHour;
    while (pass_ < lastPass) {
      Step();
      if (pass_ >= nextReport) {
        Print("hour", double(pass_) / double(passesPerHour), Measure(wall()));
        nextReport += passesPerHour;
      }
    }
    const Figures end = Measure(wall());
    const double hours = double(pass_ - PassesFor(60)) / double(passesPerHour);
    Print("end", double(pass_) / double(passesPerHour), end);

    const auto perHour = [&](std::uint64_t a, std::uint64_t b) {
      return (double(b) - double(a)) / hours / 1024.0;
    };
    std::printf(
        "growth per simulated hour: resident %.1f KB, budget %.1f KB, images %.1f KB; "
        "%d screen saver wakes, %.0f passes a second\n",
        perHour(start.resident, end.resident), perHour(start.budget, end.budget),
        perHour(start.images, end.images), wakes_, double(pass_) / end.wallSeconds);

    int status = 0;
    const std::uint64_t saverImages = SaverImageBytes();
    if (saverImages > kSaverImageLimit * std::uint64_t(std::max(wakes_, 1))) {
      std::printf("FAIL: %d screen saver loads keep %llu bytes of images\n", wakes_,
                  static_cast<unsigned long long>(saverImages));
      status = 1;
    }
    const std::uint64_t accounted = (end.images - start.images) +
                                    kOverheadFactor * (end.budget - start.budget) +
                                    kUnaccountedAllowance;
#ifndef KEPLETS_SOAK_SANITIZED
    if (end.resident > start.resident && end.resident - start.resident > accounted) {
      std::printf("FAIL: the process grew by %llu bytes, the tables account for %llu\n",
                  static_cast<unsigned long long>(end.resident - start.resident),
                  static_cast<unsigned long long>(accounted));
      status = 1;
    }
#else
    (void)accounted;
    std::printf("(resident sizes under the sanitizers are theirs; no growth check)\n");
#endif
    return status;
  } catch (const ProcessExit& exit) {
    std::printf("FAIL: the run ended through a panic at pass %lld (status %d)\n",
                static_cast<long long>(pass_), exit.code);
    return 1;
  }
}

int Usage() {
  std::cerr << "usage: keplets-soak [--hours H] [--clock MS] [--seed N] [--run-folder DIR]\n"
               "                    [--events-out FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    try {
      if (option == "--hours")
        settings.hours = std::stod(value);
      else if (option == "--clock")
        settings.clockMs = std::stoll(value);
      else if (option == "--seed")
        settings.seed = std::stoull(value);
      else if (option == "--run-folder")
        settings.runFolder = value;
      else if (option == "--events-out")
        settings.eventsOut = std::filesystem::absolute(value).string();
      else
        return Usage();
    } catch (const std::exception&) {
      return Usage();
    }
  }
  if (settings.clockMs <= 0 || !(settings.hours > 0)) return Usage();

  // A copy of the ready-to-run folder, since the run writes screenshots and
  // the debug log into it.
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("keplets-soak-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::copy(settings.runFolder, folder, fs::copy_options::recursive);
  fs::current_path(folder);
  std::printf("soak: %.1f simulated hours, %lld ms a pass, seed %llu, in %s\n", settings.hours,
              static_cast<long long>(settings.clockMs),
              static_cast<unsigned long long>(settings.seed), folder.c_str());
  const int status = Soak(settings).Run();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder);
  return status;
}
