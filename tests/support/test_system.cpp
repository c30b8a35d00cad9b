#include "tests/support/test_system.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace keplets::testing {

ScratchFolder::ScratchFolder() : previous_(std::filesystem::current_path()) {
  std::random_device device;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("keplets-test-" + std::to_string(device()));
    // create_directory gives false when the folder is already there, and another number is tried.
    if (std::filesystem::create_directory(path_)) break;
  }
  std::filesystem::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  // Leaves the folder before removing it; the error codes keep a failure from throwing out of the
  // destructor.
  std::filesystem::current_path(previous_, error);
  std::filesystem::remove_all(path_, error);
}

TestSystem::TestSystem() {
  platform.UseVirtualClock(10);
  platform.FixSeed(1);
  platform.SeedRandom();
  platform.SetScreenMode(800, 600, 32, 2, 1);
}

void MirroringPlatform::ScreenChanged() {
  const Image& screen = ScreenImage();
  if (mirror_.width != screen.width || mirror_.height != screen.height)
    InitImage(mirror_, screen.width, screen.height, screen.bytesPerPixel, 0x12345678);
  for (const PixelRect& band : RegionWritten())
    for (std::int32_t y = band.top; y < band.bottom; ++y)
      std::copy_n(screen.Row(y), screen.rowPitch, mirror_.Row(y));
  ForgetWrittenRows();
}

CapturedConsole::CapturedConsole(Platform& platform) : file_(std::tmpfile()) {
  platform.TextConsole().SetOutput(file_);
}

CapturedConsole::~CapturedConsole() { std::fclose(file_); }

std::string CapturedConsole::Text() const {
  // Flushing makes buffered output readable; after the loop the position is at the end again, so
  // later printing is appended.
  std::fflush(file_);
  std::rewind(file_);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
  return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace keplets::testing
