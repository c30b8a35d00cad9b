#include "keplets_desktop/run_folder.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

#include "base/files.h"
#include "base/fingerprint.h"

namespace keplets::launcher {

namespace fs = std::filesystem;

namespace {

using Manifest = std::map<std::string, std::uint64_t>;  // path -> checksum last shipped

// Lines of "CHECKSUM PATH"; a line that does not read so is skipped, which
// makes its file count as never shipped: kept if it differs, never lost.
Manifest ReadManifest(const fs::path& run) {
  Manifest manifest;
  const auto text = ReadFileBytes((run / kManifestName).string());
  if (!text) return manifest;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    if (line.size() < 18 || line[16] != ' ') continue;
    if (const auto checksum = ReadFingerprintText(line.substr(0, 16)))
      manifest[std::string(line.substr(17))] = *checksum;
  }
  return manifest;
}

bool WriteManifest(const fs::path& run, const Manifest& manifest, std::string& failure) {
  std::string text;
  for (const auto& [path, checksum] : manifest)
    text += FingerprintText(checksum) + " " + path + "\n";
  return ReplaceFile((run / kManifestName).string(), text, failure);
}

// Every regular file below the shipped folders, as relative paths with "/",
// in a fixed order. Names with a line break could not stand in the manifest
// and are left out.
std::vector<std::string> ShippedFiles(const fs::path& shipped) {
  std::vector<std::string> files;
  for (const char* folder : kShippedFolders) {
    std::error_code error;
    fs::recursive_directory_iterator it(shipped / folder, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      const std::string relative = fs::relative(it->path(), shipped, error).generic_string();
      if (!error && relative.find('\n') == std::string::npos) files.push_back(relative);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first folder on the way from the run folder to the relative path that
// is a link ("apps"), or nothing when each one is a folder of its own or
// does not exist yet.
std::optional<std::string> LinkOnTheWay(const fs::path& run, const fs::path& relative) {
  fs::path folder = run;
  fs::path shown;
  for (const fs::path& part : relative.parent_path()) {
    folder /= part;
    shown /= part;
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(folder, error))) return shown.generic_string();
  }
  return std::nullopt;
}

// Whether `entry` is a temporary that writing `name` leaves when it is cut
// short: "." NAME "." and six letters or digits.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size() + 8 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry[name.size() + 1] != '.')
    return false;
  return std::all_of(entry.end() - 6, entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporaries of this launcher's own files that an earlier start
// left behind: those of the run folder's own files and of the shipped files,
// each in its folder.
void RemoveStaleTemporaries(const fs::path& run, const std::vector<std::string>& files) {
  std::map<fs::path, std::vector<std::string>> written = {{run, {kManifestName, kLastRunName}}};
  for (const std::string& relative : files) {
    const fs::path path(relative);
    if (!LinkOnTheWay(run, path)) written[run / path.parent_path()].push_back(path.filename());
  }
  for (const auto& [folder, names] : written) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string entry = it->path().filename();
      std::error_code ignored;
      if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
      if (std::any_of(names.begin(), names.end(),
                      [&](const std::string& name) { return IsTemporaryOf(entry, name); }))
        fs::remove(it->path(), ignored);
    }
  }
}

enum class Step { Nothing, Add, Update, Keep };

// What to do with one shipped file, from the shipped bytes' checksum, the
// checksum recorded when it was last shipped and the copy in the run folder.
// A missing last-shipped checksum means the file was never shipped here.
Step Decide(std::uint64_t shipped, const std::uint64_t* lastShipped,
            const std::optional<std::uint64_t>& copy) {
  if (!copy) return Step::Add;
  if (*copy == shipped) return Step::Nothing;
  if (lastShipped != nullptr && *copy == *lastShipped) return Step::Update;
  return Step::Keep;
}

}  // namespace

std::optional<fs::path> RunFolderPath(const char* xdgDataHome, const char* home) {
  if (xdgDataHome != nullptr && fs::path(xdgDataHome).is_absolute())
    return fs::path(xdgDataHome) / "keplets";
  if (home != nullptr && *home != '\0') return fs::path(home) / ".local" / "share" / "keplets";
  return std::nullopt;
}

std::optional<Preparation> PrepareRunFolder(const fs::path& shipped, const fs::path& run,
                                            std::string& failure) {
  std::error_code error;
  fs::create_directories(run, error);
  if (error) {
    failure = "cannot make " + run.string() + ": " + error.message();
    return std::nullopt;
  }
  Preparation preparation;
  for (const char* folder : {"apps", "images", "ss"}) {
    if (fs::is_symlink(fs::symlink_status(run / folder, error))) continue;  // the user's
    fs::create_directory(run / folder, error);
    if (error)
      preparation.failures.push_back("cannot make " + (run / folder).string() + ": " +
                                     error.message());
  }
  const Manifest before = ReadManifest(run);
  Manifest after;
  const std::vector<std::string> files = ShippedFiles(shipped);
  if (files.empty())
    preparation.failures.push_back("no shipped apps or images in " + shipped.string());
  RemoveStaleTemporaries(run, files);
  for (const std::string& relative : files) {
    const auto bytes = ReadFileBytes((shipped / relative).string());
    if (!bytes) {
      preparation.failures.push_back(relative + ": cannot read the shipped file");
      continue;
    }
    const std::uint64_t checksum = Fingerprint(*bytes);
    const fs::path target = run / relative;
    const auto last = before.find(relative);
    const std::uint64_t* lastShipped = last == before.end() ? nullptr : &last->second;
    std::optional<std::uint64_t> copy;
    Step step = Step::Keep;  // anything but a readable regular file is the user's and stays
    const fs::file_status status = fs::symlink_status(target, error);
    if (!fs::exists(status)) {
      step = Decide(checksum, lastShipped, std::nullopt);
    } else if (fs::is_regular_file(status)) {
      if (const auto copyBytes = ReadFileBytes(target.string()))
        step = Decide(checksum, lastShipped, Fingerprint(*copyBytes));
    }
    if (step == Step::Keep) {
      preparation.kept.push_back(relative);
      if (lastShipped != nullptr) after[relative] = *lastShipped;
      continue;
    }
    const std::optional<std::string> link = LinkOnTheWay(run, relative);
    if (step != Step::Nothing && link) {
      preparation.failures.push_back(relative + ": not copied, since " + *link +
                                     " is a link: nothing is written through one");
      if (lastShipped != nullptr) after[relative] = *lastShipped;
      continue;
    }
    if (step != Step::Nothing) {
      fs::create_directories(target.parent_path(), error);
      std::string reason;
      if (!ReplaceFile(target.string(), *bytes, reason)) {
        preparation.failures.push_back(relative + ": cannot write " + target.string() + ": " +
                                       reason);
        if (lastShipped != nullptr) after[relative] = *lastShipped;
        continue;
      }
      (step == Step::Add ? preparation.added : preparation.updated).push_back(relative);
    }
    after[relative] = checksum;
  }
  std::string reason;
  if (after != before && !WriteManifest(run, after, reason))
    preparation.failures.push_back(std::string(kManifestName) + ": cannot write it: " + reason);
  return preparation;
}

}  // namespace keplets::launcher
