#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/bmp.h"

namespace keplets {

Platform::Platform() = default;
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
  writtenRows_.Clear();
  if (hasScreen_) {
    NoteScreenRows(0, screen_.height);
    ScreenChanged();
  }
}

ScreenInfo Platform::GetScreenInfo() const {
  if (!hasScreen_) return ScreenInfo{};
  return ScreenInfo{screen_.width, screen_.height, screen_.bytesPerPixel * 8};
}

const std::uint8_t* Platform::ScreenBuffer() const {
  return hasScreen_ ? screen_.pixels.data() : nullptr;
}

void Platform::LockScreen() { ++lockDepth_; }

void Platform::UnlockScreen(std::int32_t /*firstLine*/, std::int32_t /*lastLine*/) {
  // Callers name the whole screen; the rows that drawing actually wrote are
  // known more closely (NoteScreenRows) and shown the same.
  if (lockDepth_ > 0) --lockDepth_;
  if (lockDepth_ != 0 || !hasScreen_) return;
  if (!changeTracking_) NoteScreenRows(0, screen_.height);
  ScreenChanged();
}

void Platform::NoteScreenRows(std::int32_t first, std::int32_t end) {
  if (keepWrittenRows_) writtenRows_.Add(first, end);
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
  writtenRows_.Clear();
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

std::optional<std::string> ReadFileBytes(const std::string& path) {
  // Opened without waiting, so that a named pipe cannot stall the main loop;
  // only a regular file has a length, so anything else (a device, a pipe)
  // reads as empty, the way a program file of length 0 does. The length is
  // taken first and exactly that much is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    try {
      bytes.resize(std::size_t(info.st_size));
    } catch (const std::exception&) {
      ::close(fd);
      return std::nullopt;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += std::size_t(n);
    }
    if (got < bytes.size()) {
      ::close(fd);
      return std::nullopt;  // the file shrank or could not be read
    }
  }
  ::close(fd);
  return bytes;
}

bool AppendTextLine(const std::string& path, std::string_view text) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fwrite("\r\n", 1, 2, file) == 2 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += std::size_t(n);
  }
  const bool ok = written == bytes.size() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  // mkstemp makes the file private; a screenshot is an ordinary file.
  ::chmod(path.c_str(), 0644);
  return true;
}

}  // namespace keplets
