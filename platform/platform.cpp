#include "platform/platform.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/bmp.h"

namespace keplets {

namespace {
const Shortcuts kEveryShortcut;
}  // namespace

Platform::Platform() : shortcuts_(&kEveryShortcut) {}
Platform::~Platform() = default;

void Platform::SetScreenMode(std::int32_t width, std::int32_t height, std::int32_t depth,
                             std::int32_t /*pages*/, std::int32_t /*modeFlag*/) {
  // One page is both drawn on and shown; the mode flag asks nothing of us.
  hasScreen_ = false;
  screen_ = Image{};
  lockDepth_ = 0;
  if (depth != 16 && depth != 32) return;
  bool shown = false;
  if (player_ && player_->ModeShown(width, height, depth)) {
    shown = OpenDisplay(width, height, depth);
    if (!shown) player_->Diverge("the recorded run's display showed a mode that this one cannot");
  } else if (!player_) {
    shown = OpenDisplay(width, height, depth);
  }
  if (recorder_.On()) recorder_.Mode(width, height, depth, shown);
  if (!shown) return;
  hasScreen_ = InitImage(screen_, width, height, depth / 8, 0xFF000000);
  written_.Reset(screen_.Bounds());
  if (hasScreen_) {
    NoteScreenRows(0, screen_.height);
    ScreenChanged();
  }
}

ScreenMode Platform::GetScreenInfo() const {
  if (!hasScreen_) return ScreenMode{};
  return ScreenMode{screen_.width, screen_.height, screen_.bytesPerPixel * 8};
}

const std::uint8_t* Platform::ScreenBuffer() const {
  return hasScreen_ ? screen_.pixels.data() : nullptr;
}

void Platform::LockScreen() { ++lockDepth_; }

void Platform::UseShortcuts(const Shortcuts* shortcuts) {
  shortcuts_ = shortcuts != nullptr ? shortcuts : &kEveryShortcut;
}

void Platform::ReleaseShortcuts(const Shortcuts* shortcuts) {
  if (shortcuts_ == shortcuts) shortcuts_ = &kEveryShortcut;
}

void Platform::UnlockScreen(std::int32_t firstLine, std::int32_t lastLine) {
  if (lockDepth_ > 0) --lockDepth_;
  if (!hasScreen_) return;
  if (!shortcuts_->On(Shortcuts::kWrittenRows)) {
    const std::int32_t first = firstLine == -1 ? 0 : firstLine;
    const std::int32_t last = lastLine == -1 ? screen_.height - 1 : lastLine;
    NoteScreenRows(first, std::int64_t(last) + 1);
  }
  if (lockDepth_ == 0) ScreenChanged();
}

void Platform::NoteScreenRows(std::int64_t first, std::int64_t end) {
  if (keepWrittenRows_ && end > first) written_.Add(RectAt(0, first, screen_.width, end - first));
}

std::unique_ptr<Image> Platform::CreateImage(std::int32_t width, std::int32_t height, Colour fill) {
  if (!hasScreen_) return nullptr;
  auto image = std::make_unique<Image>();
  if (!InitImage(*image, width, height, screen_.bytesPerPixel, fill)) return nullptr;
  return image;
}

template <typename Draw>
void Platform::DrawOn(Image* target, Draw draw) {
  // No image means the screen, drawn in a batch of its own so that it shows
  // at once outside any other batch.
  if (target != nullptr) {
    draw(*target);
    return;
  }
  if (!hasScreen_) return;
  LockScreen();
  const PixelRect written = draw(screen_);
  // The rows must be noted before the lock closes, because closing it may call ScreenChanged,
  // which can read them.
  NoteScreenRows(written.top, written.bottom);
  UnlockScreen(-1, -1);
}

void Platform::PutImage(Image* target, double x, double y, const Image* image) {
  // Tested here as well as in PutImageArea, since Bounds is read from the image first.
  if (image == nullptr) return;
  PutImageArea(target, x, y, image, image->Bounds());
}

void Platform::PutImageArea(Image* target, double x, double y, const Image* image,
                            const PixelRect& area) {
  if (image == nullptr) return;
  DrawOn(target, [&](Image& t) {
    return keplets::PutImageArea(t, RoundCoordinate(x), RoundCoordinate(y), *image, area);
  });
}

void Platform::DrawLine(Image* target, double x1, double y1, double x2, double y2, Colour colour,
                        Shape shape) {
  DrawOn(target, [&](Image& t) { return keplets::DrawLine(t, x1, y1, x2, y2, colour, shape); });
}

void Platform::DrawText(Image* target, double x, double y, std::string_view text, Colour colour) {
  DrawOn(target, [&](Image& t) { return keplets::DrawText(t, x, y, text, colour); });
}

bool Platform::LoadBitmap(const std::string& path, Image* target) {
  if (target == nullptr) return false;
  const auto bytes = ReadFile(path);
  if (!bytes) return false;
  return DecodeBitmapInto(*bytes, *target);
}

bool Platform::SaveScreenBitmap(const std::string& path) {
  if (!hasScreen_) return false;
  const bool saved = ReplaceFile(path, EncodeScreenBitmap(screen_));
  if (saved) ++screenshotsSaved_;
  if (saved && recorder_.On()) recorder_.Screenshot();
  return saved;
}

std::optional<std::string> Platform::ReadFile(const std::string& path) {
  std::optional<std::string> bytes = ReadFileBytes(path);
  if (player_) player_->CheckFile(path, bytes);
  if (recorder_.On()) recorder_.File(path, bytes);
  return bytes;
}

void Platform::PlaySession(const SystemSession& session) {
  // Keys left from a system before come again from the session, where the
  // recorded run read them.
  keys_.clear();
  player_ = std::make_unique<SessionPlayer>(session);
  session_ = true;
}

void Platform::BeginSystem() {
  if (recorder_.On()) recorder_.BeginSystem();
}

void Platform::BeginPass() {
  if (!session_) return PassBegins();
  if (recorder_.On()) recorder_.BeginPass();
  if (player_) {
    for (std::string& key : player_->BeginPass()) QueueKey(std::move(key));
  }
  PassBegins();
}

MouseState Platform::PollMouse() {
  if (!session_) return ReadMouse();
  MouseState mouse;
  if (player_) {
    const SessionMouse played = player_->Mouse();
    // What the system reads of a poll: the position and the buttons.
    mouse = MouseState{played.x, played.y, 0, played.buttons, played.x != -1};
  } else {
    mouse = ReadMouse();
  }
  if (recorder_.On()) recorder_.Mouse(mouse.x, mouse.y, mouse.buttons);
  return mouse;
}

double Platform::ClockSeconds() {
  if (!session_) return ReadClockMs() / 1000.0;
  const double ms = player_ ? double(player_->ClockMs()) : ReadClockMs();
  if (recorder_.On()) recorder_.Clock(ms < 9.2e18 ? std::int64_t(ms) : INT64_MAX);
  return ms / 1000.0;
}

std::string Platform::TimeOfDayText() {
  if (!session_) return ReadTimeOfDay();
  std::string text = player_ ? player_->TimeOfDay() : ReadTimeOfDay();
  if (recorder_.On()) recorder_.TimeOfDay(text);
  return text;
}

std::string Platform::PollKey() {
  PumpEvents();
  if (keys_.empty()) return std::string();
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  if (session_ && recorder_.On()) recorder_.Key(key);
  return key;
}

void Platform::QueueKey(std::string key) {
  // PollKey answers with an empty string when no key waits, so an empty key could not be told from
  // none.
  if (key.empty()) return;
  while (keys_.size() >= kKeyQueueLimit) keys_.pop_front();
  keys_.push_back(std::move(key));
}

void Platform::SeedRandom() {
  std::uint64_t seed = 0;
  if (player_) {
    seed = player_->Seed();
  } else if (fixedSeed_) {
    seed = *fixedSeed_;
  } else {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    seed = std::uint64_t(now) ^ (std::uint64_t(::getpid()) << 32);
  }
  random_.seed(seed);
  if (recorder_.On()) recorder_.Seed(seed);
}

// The largest result is (2^53 - 1) / 2^53, so 1 is never returned.
double Platform::RandomUniform() {
  // 53 random bits give every double in [0, 1) that step 2^-53 can reach.
  return double(random_() >> 11) * 0x1.0p-53;
}

void Platform::TextMode() {
  CloseDisplay();
  hasScreen_ = false;
  screen_ = Image{};
  lockDepth_ = 0;
  written_.Reset(PixelRect{});
}

void Platform::SetTextColour(int foreground, int background) {
  console_.SetColour(foreground, background);
}

void Platform::ClearText() { console_.Clear(); }

void Platform::PrintText(std::string_view text, bool lineEnd) { console_.Print(text, lineEnd); }

void Platform::ExitProgram(int code) {
  // The panic screen goes out first; the session is written after it.
  std::fflush(stdout);
  if (recorder_.On()) recorder_.EndSystemByPanic();
  throw ProcessExit{code};
}

}  // namespace keplets
