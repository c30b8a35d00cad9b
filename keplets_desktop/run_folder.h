// The per-user run folder of an installed system: the folder the desktop runs
// in, holding the user's copy of the shipped apps/ and images/, and ss/.
//
// The shipped files are copied in on the first start; on later starts a
// shipped file that is new is added, and an updated one replaces the copy only
// while that copy is still exactly what was shipped before. A file the user
// changed is never written over. What was shipped is told apart from what the
// user changed by a manifest in the run folder (.shipped): one line per
// shipped file, the checksum of the shipped bytes last copied and the path.
//
// Every file is written through a temporary beside it (.NAME.XXXXXX) and a
// rename, so a link at its place is replaced, never written through; nothing
// is written below a folder of the run folder that is a link. Temporaries
// that an interrupted start left are removed on the next.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keplets::launcher {

// The folders the shipped files come from, below the installed share folder.
inline constexpr const char* kShippedFolders[] = {"apps", "images"};
inline constexpr const char* kManifestName = ".shipped";
// What the desktop printed in its last run, kept when there is no terminal.
inline constexpr const char* kLastRunName = "last-run.txt";

// $XDG_DATA_HOME/keplets, or $HOME/.local/share/keplets when XDG_DATA_HOME
// is unset, empty or relative (as the base directory rules ask). Nothing when
// there is no home either.
std::optional<std::filesystem::path> RunFolderPath(const char* xdgDataHome, const char* home);

struct Preparation {
  std::vector<std::string> added;    // copied because the run folder lacked them
  std::vector<std::string> updated;  // unchanged old copies replaced by the new shipped file
  std::vector<std::string> kept;     // the user's own version, different from the shipped one
  std::vector<std::string> failures;
};

// Brings the run folder up to date with the shipped files (relative paths
// such as "apps/shell.kps" in the lists). Gives a message and nothing when the
// run folder itself cannot be made; a folder or a file that cannot be made
// or copied is listed in `failures` and the rest goes on.
std::optional<Preparation> PrepareRunFolder(const std::filesystem::path& shipped,
                                            const std::filesystem::path& run, std::string& failure);

}  // namespace keplets::launcher
