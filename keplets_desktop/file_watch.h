// Watching files for changes, by the folders they live in (inotify): an
// editor that saves by writing a new file and renaming it over the old one
// changes the folder, not the old file. A folder that goes away is looked
// for again now and then, so that a file is picked up when it comes back.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace keplets::launcher {

class FileWatch {
 public:
  using Clock = std::chrono::steady_clock;

  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Nothing is watched when inotify cannot be had; the reason is here then.
  bool Works() const { return fd_ >= 0; }
  const std::string& Failure() const { return failure_; }

  // Watches these files (absolute paths) in place of the ones before.
  void Watch(const std::vector<std::filesystem::path>& files);

  // What happened to the files since the last call: nothing; a change (a
  // file written to, made, removed, its folder gone or back); or a save, a
  // file closed after writing or renamed into place, which ends the change
  // an editor makes. Never waits.
  enum class Change { None, Changed, Saved };
  Change Look(Clock::time_point now);

 private:
  void AddFolder(const std::filesystem::path& folder);
  Change ReadEvents();

  int fd_ = -1;
  std::string failure_;
  std::set<std::filesystem::path> files_;
  std::map<int, std::filesystem::path> folders_;    // by watch descriptor
  std::set<std::filesystem::path> missingFolders_;  // looked for again now and then
  Clock::time_point nextLook_{};
};

}  // namespace keplets::launcher
