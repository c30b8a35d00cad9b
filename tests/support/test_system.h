// A fresh system over the headless platform, in a scratch folder of its own.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "kernel/system.h"
#include "platform/headless_backend.h"

namespace keplets::testing {

// Makes a new empty folder and makes it the current directory for the
// lifetime of the object; the previous current directory comes back after.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A headless platform with a virtual clock of 10 ms a pass, a system over it,
// and an 800 x 600 x 32 screen already set (no start-up has run).
struct TestSystem {
  TestSystem();
  HeadlessPlatform platform;
  System system{platform};
};

// A headless screen whose "window" is a copy updated, at every closing batch,
// from the rows written since the last one only, as the window backend
// updates its texture.
class MirroringPlatform : public HeadlessPlatform {
 public:
  MirroringPlatform() { KeepWrittenRows(); }
  const Image& Mirror() const { return mirror_; }

 protected:
  void ScreenChanged() override;

 private:
  Image mirror_;
};

// Catches what a platform prints on its text console (the panic screens).
class CapturedConsole {
 public:
  explicit CapturedConsole(Platform& platform);
  ~CapturedConsole();
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  // Everything printed so far.
  std::string Text() const;

 private:
  std::FILE* file_;
};

// Writes bytes to a file, creating folders on the way.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace keplets::testing
