// Develop mode (keplets-desktop --develop FILE): the desktop running one app
// that is being written, started afresh each time its file is saved.
//
// It runs in a run folder of its own, apart from the user's: the shipped apps
// and images, with the develop shell as apps/shell.kps, which starts
// ./apps/user.kps at boot, and the app made from FILE as apps/user.kps. A
// save of FILE makes the app again and, when that succeeds, starts a fresh
// system over the same platform, so in the same window; when it fails, the
// running system goes on and the messages say why.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "keplets_desktop/file_watch.h"

namespace keplets {
class Platform;
struct System;
}  // namespace keplets

namespace keplets::launcher {

// Where the app goes in the develop run folder; the develop shell starts it.
inline constexpr const char* kDevelopAppPath = "./apps/user.kps";
// The develop shell and the include library, below the shipped files' folder.
inline constexpr const char* kDevelopShellPath = "develop/shell.kps";
inline constexpr const char* kIncludeLibraryPath = "include";

// $XDG_CACHE_HOME/keplets/develop, or $HOME/.cache/keplets/develop when
// XDG_CACHE_HOME is unset, empty or relative. Nothing without a home either.
std::optional<std::filesystem::path> DevelopFolderPath(const char* xdgCacheHome, const char* home);

// Takes the develop run folder for this process alone (a lock held until it
// ends), so that two develop sessions never write each other's app. Gives the
// lock's descriptor, or -1 with the reason in `failure`.
int LockDevelopFolder(const std::filesystem::path& folder, std::string& failure);

// Lays out the develop run folder afresh from the shipped files: apps/ and
// images/ made anew as shipped (a link in their place is removed, never
// written through), the develop shell as apps/shell.kps, ss/, and no app.
// Screenshots and the debug log stay. False with the reason in `failure`.
bool PrepareDevelopFolder(const std::filesystem::path& shipped, const std::filesystem::path& folder,
                          std::string& failure);

// FILE made into a program: a KPS program file is taken as it is (after the
// loader's checks), anything else is assembled as KPS source, as kpsasm does:
// an .include is looked for beside the file that includes it, then in each of
// `includeFolders` (the shipped include library).
struct AppBuild {
  enum class Outcome { Made, Gone, Unreadable, NotText, Faulty };
  Outcome outcome = Outcome::Made;
  bool isProgram = false;  // the file is a KPS program file, not source
  std::string program;     // the program file's bytes, when made
  std::string messages;    // warnings and errors, one a line, as kpsasm writes them
  std::vector<std::filesystem::path> inputs;  // the files read: FILE and those it includes
  bool Made() const { return outcome == Outcome::Made; }
};
// SHOWN is the name the messages give the file.
AppBuild BuildApp(const std::filesystem::path& file, const std::string& shown,
                  const std::vector<std::string>& includeFolders = {});

class DevelopLoop {
 public:
  using Clock = FileWatch::Clock;

  // FILE is absolute; the current folder is the develop run folder.
  DevelopLoop(Platform& platform, std::filesystem::path file, std::string shown,
              std::vector<std::string> includeFolders, std::ostream& messages);
  ~DevelopLoop();

  // The first build and the first start. False, with nothing started, when
  // the file cannot be read or is neither source text nor a program; a file
  // that does not assemble starts the desktop without the app.
  bool Start();
  // One pass of the main loop, and now and then a look at the file.
  void Pass();
  // The look: a save that has settled makes the app again and, made, starts
  // a fresh system. Never waits.
  void Look(Clock::time_point now);

  System& Current() { return *system_; }
  std::uint64_t Starts() const { return starts_; }

 private:
  void Rebuild();
  void Restart(const AppBuild& build);

  Platform& platform_;
  std::filesystem::path file_;
  std::string shown_;
  std::vector<std::string> includeFolders_;
  std::ostream& messages_;
  std::unique_ptr<System> system_;
  FileWatch watch_;
  std::optional<Clock::time_point> settled_;  // when the pending save counts as done
  std::optional<Clock::time_point> firstChange_;
  bool saved_ = false;  // the pending change holds a save's last step
  Clock::time_point nextRead_{};
  std::uint32_t passes_ = 0;
  std::uint64_t starts_ = 0;
};

}  // namespace keplets::launcher
