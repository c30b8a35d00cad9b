#include "keplets_desktop/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace keplets::launcher {

namespace fs = std::filesystem;

namespace {

// A file's every way of changing as its folder sees it.
constexpr std::uint32_t kFileEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// How often a folder that went away is looked for.
constexpr auto kLookInterval = std::chrono::milliseconds(250);

}  // namespace

FileWatch::FileWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) failure_ = std::strerror(errno);
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWatch::Watch(const std::vector<fs::path>& files) {
  files_.clear();
  std::set<fs::path> folders;
  for (const fs::path& file : files) {
    files_.insert(file.lexically_normal());
    folders.insert(file.lexically_normal().parent_path());
  }
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (folders.count(it->second) == 0) {
      ::inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      folders.erase(it->second);
      ++it;
    }
  }
  missingFolders_.clear();
  for (const fs::path& folder : folders) AddFolder(folder);
}

void FileWatch::AddFolder(const fs::path& folder) {
  if (fd_ < 0) return;
  const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFileEvents | IN_ONLYDIR | kFolderGone);
  if (wd < 0) {
    missingFolders_.insert(folder);
    return;
  }
  folders_[wd] = folder;
  missingFolders_.erase(folder);
}

// Reads every waiting event, and tells the most that one did to a watched file.
FileWatch::Change FileWatch::ReadEvents() {
  Change change = Change::None;
  const auto note = [&change](Change seen) { change = std::max(change, seen); };
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) break;  // EAGAIN: nothing more waits
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) note(Change::Changed);  // events were lost
      const auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      if ((event->mask & kFolderGone) != 0) {
        // The folder went (or was renamed): its files count as gone too.
        if ((event->mask & IN_IGNORED) == 0) ::inotify_rm_watch(fd_, event->wd);
        missingFolders_.insert(folder->second);
        folders_.erase(folder);
        note(Change::Changed);
        continue;
      }
      if (event->len == 0 || files_.count(folder->second / event->name) == 0) continue;
      note((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0 ? Change::Saved : Change::Changed);
    }
  }
  return change;
}

FileWatch::Change FileWatch::Look(Clock::time_point now) {
  if (fd_ < 0) return Change::None;
  Change change = ReadEvents();
  if (!missingFolders_.empty() && now >= nextLook_) {
    nextLook_ = now + kLookInterval;
    const std::set<fs::path> missing = missingFolders_;
    for (const fs::path& folder : missing) {
      AddFolder(folder);
      // Back: its files may be too.
      if (missingFolders_.count(folder) == 0) change = std::max(change, Change::Changed);
    }
  }
  return change;
}

}  // namespace keplets::launcher
