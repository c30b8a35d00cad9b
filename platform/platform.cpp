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
  if (!OpenDisplay(width, height, depth)) return;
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
  NoteScreenRows(written.top, written.bottom);
  UnlockScreen(-1, -1);
}

void Platform::PutImage(Image* target, double x, double y, const Image* image) {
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
  const auto bytes = ReadFileBytes(path);
  if (!bytes) return false;
  return DecodeBitmapInto(*bytes, *target);
}

bool Platform::SaveScreenBitmap(const std::string& path) {
  if (!hasScreen_) return false;
  return ReplaceFile(path, EncodeScreenBitmap(screen_));
}

std::string Platform::PollKey() {
  PumpEvents();
  if (keys_.empty()) return std::string();
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void Platform::QueueKey(std::string key) {
  if (key.empty()) return;
  while (keys_.size() >= kKeyQueueLimit) keys_.pop_front();
  keys_.push_back(std::move(key));
}

void Platform::SeedRandom() {
  if (fixedSeed_) {
    random_.seed(*fixedSeed_);
    return;
  }
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  random_.seed(std::uint64_t(now) ^ (std::uint64_t(::getpid()) << 32));
}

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
  std::fflush(stdout);
  throw ProcessExit{code};
}

}  // namespace keplets
