#include "keplets_desktop/develop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "assembly/assemble_file.h"
#include "assembly/assembler.h"
#include "assembly/disassembler.h"
#include "base/files.h"
#include "keplets_desktop/run_folder.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "script/kps_file.h"

namespace keplets::launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = ".lock";
constexpr const char* kSay = "keplets-desktop: ";
// A change is taken as done once the file has been still this long: an
// editor writes, renames and sets attributes in several steps. Once a step
// that ends a save was seen (the file closed after writing, or renamed into
// place), what follows at once (its attributes) is waited for only briefly.
// A file written without pause is taken anyway after the longest wait.
constexpr auto kSettle = std::chrono::milliseconds(40);
constexpr auto kSettleAfterSave = std::chrono::milliseconds(2);
constexpr auto kLongestSettle = std::chrono::milliseconds(500);
// The file's events are read at most this often, and the clock looked at
// once in so many passes: a pass takes microseconds.
constexpr auto kReadInterval = std::chrono::milliseconds(2);
constexpr std::uint32_t kPassesPerLook = 64;

// TO made afresh as a copy of FROM. What was there goes first, so nothing is
// written through a link the user put there (removing a link leaves what it
// leads to).
bool CopyFolder(const fs::path& from, const fs::path& to, std::string& failure) {
  std::error_code error;
  fs::remove_all(to, error);
  if (!error) fs::create_directories(to, error);
  if (!error && fs::is_directory(from)) fs::copy(from, to, fs::copy_options::recursive, error);
  if (error)
    failure = "cannot copy " + from.string() + " to " + to.string() + ": " + error.message();
  return !error;
}

std::string Lines(const kps::Assembly& assembly, const std::string& shown) {
  std::string lines;
  for (const kps::Diagnostic& diagnostic : assembly.diagnostics)
    lines += kps::FormatDiagnostic(shown, diagnostic) + "\n";
  return lines;
}

// What keeps the app from being made, after the file's name.
std::string WhyNotMade(const AppBuild& build) {
  switch (build.outcome) {
    case AppBuild::Outcome::Faulty:
      return build.isProgram ? " is not a program the system can load" : " does not assemble";
    case AppBuild::Outcome::Gone:
      return " is gone";
    case AppBuild::Outcome::Unreadable:
      return " cannot be read";
    case AppBuild::Outcome::NotText:
      return " is neither KPS source nor a KPS program";
    case AppBuild::Outcome::Made:
      break;
  }
  return "";
}

}  // namespace

std::optional<fs::path> DevelopFolderPath(const char* xdgCacheHome, const char* home) {
  if (xdgCacheHome != nullptr && fs::path(xdgCacheHome).is_absolute())
    return fs::path(xdgCacheHome) / "keplets" / "develop";
  if (home != nullptr && *home != '\0') return fs::path(home) / ".cache" / "keplets" / "develop";
  return std::nullopt;
}

int LockDevelopFolder(const fs::path& folder, std::string& failure) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    failure = "cannot make " + folder.string() + ": " + error.message();
    return -1;
  }
  const fs::path lock = folder / kLockName;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = "cannot open " + lock.string() + ": " + std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    failure = errno == EWOULDBLOCK ? "another keplets-desktop --develop runs in " +
                                         folder.string() + "; end it first"
                                   : "cannot lock " + lock.string() + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool PrepareDevelopFolder(const fs::path& shipped, const fs::path& folder, std::string& failure) {
  for (const char* part : kShippedFolders) {
    if (!CopyFolder(shipped / part, folder / part, failure)) return false;
  }
  std::error_code error;
  fs::create_directories(folder / "ss", error);
  const fs::path shell = shipped / kDevelopShellPath;
  const auto bytes = ReadFileBytes(shell.string());
  if (!bytes || bytes->empty()) {
    failure = "cannot read the develop shell " + shell.string();
    return false;
  }
  if (!ReplaceFile((folder / "apps" / "shell.kps").string(), *bytes)) {
    failure = "cannot write " + (folder / "apps" / "shell.kps").string();
    return false;
  }
  return true;
}

AppBuild BuildApp(const fs::path& file, const std::string& shown,
                  const std::vector<std::string>& includeFolders) {
  AppBuild build;
  build.inputs.push_back(file);
  // A link is watched where it lies and where it leads: either may change.
  std::error_code error;
  const fs::path target = fs::canonical(file, error);
  if (!error && target != file) build.inputs.push_back(target);
  const fs::file_status status = fs::status(file, error);
  if (!fs::exists(status)) {
    build.outcome = AppBuild::Outcome::Gone;
    build.messages = kSay + shown + ": no such file\n";
    return build;
  }
  // A pipe or a device would hold the loop up until something is written.
  if (!fs::is_regular_file(status)) {
    build.outcome = AppBuild::Outcome::Unreadable;
    build.messages = kSay + shown + " is not a regular file\n";
    return build;
  }
  std::string failure;
  const std::optional<std::string> bytes = ReadWholeFile(file.string(), failure);
  if (!bytes) {
    build.outcome = AppBuild::Outcome::Unreadable;
    build.messages = kSay + std::string("cannot read ") + shown + ": " + failure + "\n";
    return build;
  }
  if (bytes->starts_with(kKpsMagic)) {
    build.isProgram = true;
    const kps::Disassembly check = kps::Disassemble(*bytes);
    for (const std::string& fault : check.errors)
      build.messages += shown + ": error: " + fault + "\n";
    build.outcome = check.WellFormed() ? AppBuild::Outcome::Made : AppBuild::Outcome::Faulty;
    if (build.Made()) build.program = *bytes;
    return build;
  }
  if (const std::size_t nul = bytes->find('\0'); nul != std::string::npos) {
    build.outcome = AppBuild::Outcome::NotText;
    build.messages = kSay + shown + " is not KPS source text (it holds a NUL byte at offset " +
                     std::to_string(nul) + ") nor a KPS program\n";
    return build;
  }
  // The includes are found from the file's own path (the run folder is the
  // current one) and watched as the file is.
  kps::AssembleOptions options;
  options.fileName = file.string();
  const kps::IncludeResolver find = kps::FileIncludes(includeFolders);
  options.includes = [&](std::string_view including, std::string_view requested, std::string& why) {
    std::optional<kps::IncludedFile> found = find(including, requested, why);
    // The assembler may ask more than once for the same file.
    if (found &&
        std::find(build.inputs.begin(), build.inputs.end(), found->name) == build.inputs.end())
      build.inputs.push_back(found->name);
    return found;
  };
  const kps::Assembly assembly = kps::Assemble(*bytes, options);
  build.messages = Lines(assembly, shown);
  build.outcome = assembly.Succeeded() ? AppBuild::Outcome::Made : AppBuild::Outcome::Faulty;
  if (build.Made()) build.program = assembly.bytes;
  return build;
}

DevelopLoop::DevelopLoop(Platform& platform, fs::path file, std::string shown,
                         std::vector<std::string> includeFolders, std::ostream& messages)
    : platform_(platform),
      file_(std::move(file)),
      shown_(std::move(shown)),
      includeFolders_(std::move(includeFolders)),
      messages_(messages) {}

DevelopLoop::~DevelopLoop() = default;

bool DevelopLoop::Start() {
  const AppBuild build = BuildApp(file_, shown_, includeFolders_);
  messages_ << build.messages;
  if (build.outcome != AppBuild::Outcome::Made && build.outcome != AppBuild::Outcome::Faulty)
    return false;
  if (!watch_.Works())
    messages_ << kSay << "cannot watch " << shown_ << " (" << watch_.Failure()
              << "); a save will not start the desktop afresh\n";
  watch_.Watch(build.inputs);
  if (!build.Made())
    messages_ << kSay << shown_ << WhyNotMade(build)
              << "; the desktop starts without it, and afresh once a save mends it\n";
  Restart(build);
  return true;
}

void DevelopLoop::Pass() {
  RunPass(*system_);
  if (++passes_ % kPassesPerLook == 0) Look(Clock::now());
}

void DevelopLoop::Look(Clock::time_point now) {
  if (now < nextRead_) return;
  nextRead_ = now + kReadInterval;
  const FileWatch::Change change = watch_.Look(now);
  if (change != FileWatch::Change::None) {
    if (!firstChange_) firstChange_ = now;
    saved_ = saved_ || change == FileWatch::Change::Saved;
    settled_ = now + (saved_ ? kSettleAfterSave : kSettle);
  }
  if (!settled_ || (now < *settled_ && now - *firstChange_ < kLongestSettle)) return;
  settled_.reset();
  firstChange_.reset();
  saved_ = false;
  Rebuild();
}

void DevelopLoop::Rebuild() {
  const AppBuild build = BuildApp(file_, shown_, includeFolders_);
  watch_.Watch(build.inputs);
  if (build.outcome == AppBuild::Outcome::Gone) {
    messages_ << kSay << shown_ << WhyNotMade(build)
              << "; the desktop goes on, and starts afresh when it is back\n";
    return;
  }
  messages_ << build.messages;
  if (!build.Made()) {
    messages_ << kSay << shown_ << WhyNotMade(build) << "; the desktop goes on as it was\n";
    return;
  }
  Restart(build);
}

// The app goes into the run folder before the fresh system starts, since its
// shell loads the app in its first slice. The old system ends first: it lets
// go of the platform (its shortcuts) and of its memory before the new one
// takes them.
void DevelopLoop::Restart(const AppBuild& build) {
  std::error_code error;
  if (build.Made()) {
    if (!ReplaceFile(kDevelopAppPath, build.program)) {
      messages_ << kSay << "cannot write " << fs::absolute(kDevelopAppPath, error).string()
                << "; the desktop goes on as it was\n";
      if (system_ != nullptr) return;
    }
  } else {
    fs::remove(kDevelopAppPath, error);
  }
  system_.reset();
  system_ = std::make_unique<System>(platform_);
  ++starts_;
  if (starts_ > 1) messages_ << kSay << shown_ << ": started afresh\n";
  messages_ << std::flush;
  StartUp(*system_);
}

}  // namespace keplets::launcher
