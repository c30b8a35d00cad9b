// The per-user run folder: what the launcher copies in on the first start and
// what it adds, replaces and keeps on later ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keplets_desktop/run_folder.h"
#include "tests/support/test_system.h"

namespace keplets::launcher {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// Runs one start that is expected to go through completely: both an empty result and a single
// entry in failures fail the calling test. The tests that expect trouble call PrepareRunFolder
// directly instead.
Preparation Prepare(const fs::path& shipped, const fs::path& run) {
  std::string failure;
  const auto preparation = PrepareRunFolder(shipped, run, failure);
  EXPECT_TRUE(preparation) << failure;
  // The streamed front() is evaluated only when the expectation fails, so it is not called on an
  // empty list.
  EXPECT_TRUE(preparation->failures.empty()) << preparation->failures.front();
  return *preparation;
}

TEST(RunFolder, FirstStartCopiesTheShippedFilesAndMakesTheScreenshotFolder) {
  ScratchFolder folder;
  WriteFile("share/apps/shell.kps", "shell");
  WriteFile("share/images/cupcake.bmp", "picture");
  WriteFile("share/images/more/tile.bmp", "tile");
  WriteFile("share/examples/first.kasm", "not copied");

  const Preparation preparation = Prepare("share", "run");
  // The comparison is order-sensitive: paths are relative to the shipped folder and come in sorted
  // order, apps before images, with subfolders included.
  EXPECT_EQ(preparation.added, (std::vector<std::string>{"apps/shell.kps", "images/cupcake.bmp",
                                                         "images/more/tile.bmp"}));
  EXPECT_EQ(ReadFile("run/apps/shell.kps"), "shell");
  EXPECT_EQ(ReadFile("run/images/more/tile.bmp"), "tile");
  EXPECT_TRUE(fs::is_directory("run/ss"));
  EXPECT_FALSE(fs::exists("run/examples"));

  // Nothing changed: the second start writes nothing.
  const Preparation again = Prepare("share", "run");
  // An unchanged file appears in none of the three lists, not even in kept.
  EXPECT_TRUE(again.added.empty() && again.updated.empty() && again.kept.empty());
}

// One shipped file through two releases: what the run folder holds between
// them decides whether the second release's file goes in.
TEST(RunFolder, LaterStartsAddAndUpdateButNeverWriteOverTheUsersChanges) {
  struct Case {
    const char* name;
    const char* before;   // shipped in the first release, or nullptr
    const char* user;     // what the user left in the run folder; nullptr removes it
    const char* after;    // shipped in the second release
    const char* result;   // the run folder's file afterwards
    const char* outcome;  // "added", "updated", "kept" or "" for nothing done
  };
  const Case cases[] = {
      {"unchanged copy of an updated file", "v1", "v1", "v2", "v2", "updated"},
      {"edited copy of an updated file", "v1", "mine", "v2", "mine", "kept"},
      {"edited copy of an unchanged file", "v1", "mine", "v1", "mine", "kept"},
      {"edited to what is now shipped", "v1", "v2", "v2", "v2", ""},
      {"deleted copy", "v1", nullptr, "v2", "v2", "added"},
      {"new shipped file", nullptr, nullptr, "v2", "v2", "added"},
      {"own file of the name of a new shipped file", nullptr, "mine", "v2", "mine", "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    // This file is the same in both releases, so it adds nothing to the second start's lists, and
    // whatever they hold must be about notes.kps.
    WriteFile("share/apps/shell.kps", "shell");
    if (c.before != nullptr) WriteFile("share/apps/notes.kps", c.before);
    Prepare("share", "run");
    // Rows whose user text equals the first release rewrite the file with the same bytes and still
    // expect an update, so content counts and not the time of writing. In the row with no earlier
    // file, remove finds nothing and just returns false.
    if (c.user != nullptr)
      WriteFile("run/apps/notes.kps", c.user);
    else
      fs::remove("run/apps/notes.kps");
    WriteFile("share/apps/notes.kps", c.after);

    const Preparation preparation = Prepare("share", "run");
    EXPECT_EQ(ReadFile("run/apps/notes.kps"), c.result);
    const std::string outcome = !preparation.added.empty()     ? "added"
                                : !preparation.updated.empty() ? "updated"
                                : !preparation.kept.empty()    ? "kept"
                                                               : "";
    EXPECT_EQ(outcome, c.outcome);
    // The chain above stops at the first list that is not empty; the sum catches a file reported
    // in two lists at once.
    EXPECT_EQ(preparation.added.size() + preparation.updated.size() + preparation.kept.size(),
              outcome.empty() ? 0u : 1u);

    // A third release: a kept file stays the user's, whatever ships.
    WriteFile("share/apps/notes.kps", "v3");
    Prepare("share", "run");
    // The row edited to v2 while v2 ships reports nothing on the second start, yet must take v3
    // here, so a matching file counts as a shipped copy again. The std::string makes the
    // comparison one of text, not of pointers.
    EXPECT_EQ(ReadFile("run/apps/notes.kps"), c.result == std::string("mine") ? "mine" : "v3");
  }
}

TEST(RunFolder, WhatIsNotAFileOrAManifestLineItCannotReadCountsAsTheUsers) {
  ScratchFolder folder;
  WriteFile("share/apps/notes.kps", "v1");
  WriteFile("share/apps/shell.kps", "v1");
  Prepare("share", "run");
  // The file has to go first, since create_directory fails where a regular file has the name.
  fs::remove("run/apps/notes.kps");
  fs::create_directory("run/apps/notes.kps");
  // Neither line gives a usable record for shell.kps. Its copy is still the unedited v1, which
  // would be updated to v2 under an intact manifest, but without a record it is kept.
  WriteFile("run/.shipped", "garbage\nzzzzzzzzzzzzzzzz apps/shell.kps\n");
  WriteFile("share/apps/notes.kps", "v2");
  WriteFile("share/apps/shell.kps", "v2");

  const Preparation preparation = Prepare("share", "run");
  EXPECT_EQ(preparation.kept, (std::vector<std::string>{"apps/notes.kps", "apps/shell.kps"}));
  EXPECT_TRUE(fs::is_directory("run/apps/notes.kps"));
  EXPECT_EQ(ReadFile("run/apps/shell.kps"), "v1");
}

TEST(RunFolder, AFolderThatCannotBeMadeIsReported) {
  ScratchFolder folder;
  WriteFile("share/apps/shell.kps", "shell");
  // A regular file holds the run folder's name, so the folder cannot be created and the whole call
  // returns no result, with the reason in failure.
  WriteFile("run", "a file in the way");
  std::string failure;
  EXPECT_FALSE(PrepareRunFolder("share", "run", failure));
  EXPECT_NE(failure.find("cannot make"), std::string::npos) << failure;
}

TEST(RunFolder, NoShippedFilesIsReported) {
  ScratchFolder folder;
  std::string failure;
  const auto preparation = PrepareRunFolder("nowhere", "run", failure);
  // Missing shipped files are a milder failure: the result still exists and carries the message,
  // and the screenshot folder is made all the same. The ASSERTs stop the test before an empty
  // result or list is read.
  ASSERT_TRUE(preparation) << failure;
  ASSERT_EQ(preparation->failures.size(), 1u);
  EXPECT_EQ(preparation->failures[0], "no shipped apps or images in nowhere");
  EXPECT_TRUE(std::filesystem::is_directory("run/ss"));
}

TEST(RunFolder, LivesInTheUsersDataFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* path;  // nullptr for none
  };
  // An absolute first value wins. When it is null, empty or relative, the path is built from home,
  // and when home is null or empty too there is no path.
  const Case cases[] = {
      {"/data", "/home/u", "/data/keplets"},
      {nullptr, "/home/u", "/home/u/.local/share/keplets"},
      {"", "/home/u", "/home/u/.local/share/keplets"},
      {"relative/data", "/home/u", "/home/u/.local/share/keplets"},
      {nullptr, nullptr, nullptr},
      {nullptr, "", nullptr},
  };
  for (const Case& c : cases) {
    const auto path = RunFolderPath(c.xdg, c.home);
    if (c.path == nullptr)
      EXPECT_FALSE(path) << *path;
    else
      EXPECT_EQ(path.value_or("none"), c.path);
  }
}

}  // namespace
}  // namespace keplets::launcher
