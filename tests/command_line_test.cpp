// --help, --version and usage mistakes of every program that takes a command
// line, as a user meets them: real processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_process.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

using testing::Outcome;
using testing::RunCommand;

TEST(CommandLine, HelpAndVersionOnStandardOutputMistakesOnStandardError) {
  ScratchFolder folder;
  for (const std::string name : {"keplets-run", "kpsasm", "kpsdis", "keplets-desktop"}) {
    SCOPED_TRACE(name);
    const std::string program = std::string(KEPLETS_BINARY_DIR) + "/" + name;

    Outcome help = RunCommand(program + " --help");
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(help.out.rfind("usage: " + name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");
    // Measures each line without its newline, 80 bytes at most; text after the last newline is not
    // measured.
    std::size_t lineStart = 0;
    for (std::size_t end; (end = help.out.find('\n', lineStart)) != std::string::npos;
         lineStart = end + 1)
      EXPECT_LE(end - lineStart, 80u) << help.out.substr(lineStart, end - lineStart);

    const Outcome version = RunCommand(program + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, name + " (DOS Keplets) 0.0 build 0011\n");

    // "--help-me" begins with a real option, so a program that matched options by prefix would
    // print its help and return 0 here.
    for (const char* mistake : {"--bogus", "--help-me"}) {
      const Outcome wrong = RunCommand(program + " " + mistake);
      EXPECT_EQ(wrong.status, 2);
      EXPECT_EQ(wrong.out, "");
      EXPECT_EQ(wrong.err.rfind(name + ": unknown option " + mistake + "\nusage: " + name, 0), 0u)
          << wrong.err;
    }
  }
}

// The word after --screenshot is taken as its file name, so --help prints no usage text and
// becomes the name of the picture.
TEST(CommandLine, AValueThatLooksLikeAnOptionIsStillAValue) {
  ScratchFolder folder;
  const Outcome outcome =
      RunCommand(std::string(KEPLETS_BINARY_DIR) + "/keplets-run --passes 1 --screenshot --help");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  // The relative name resolves in the scratch folder, and "BM" is the signature that opens a BMP
  // file.
  EXPECT_EQ(ReadFile("--help").substr(0, 2), "BM");
}

TEST(CommandLine, TheLaunchersHelpSaysWhereTheRunFolderIs) {
  ScratchFolder folder;
  const std::string launcher = std::string(KEPLETS_BINARY_DIR) + "/keplets-desktop --help";
  EXPECT_NE(RunCommand("XDG_DATA_HOME=/srv/data " + launcher)
                .out.find("The run folder is /srv/data/keplets\n"),
            std::string::npos);
  EXPECT_NE(RunCommand("env -u XDG_DATA_HOME HOME=/home/ann " + launcher)
                .out.find("The run folder is /home/ann/.local/share/keplets\n"),
            std::string::npos);
  EXPECT_NE(RunCommand("XDG_CACHE_HOME=/srv/cache " + launcher)
                .out.find("its own run folder, /srv/cache/keplets/develop\n"),
            std::string::npos);
}

// Before any window: what develop mode says of a file it cannot use, with
// the exit status, and of a command line it cannot read.
TEST(CommandLine, TheLaunchersDevelopModeSaysWhyItCannotStart) {
  ScratchFolder folder;
  WriteFile("binary.kasm", std::string("\x7f"
                                       "ELF\0\0",
                                       6));
  const std::string launcher =
      "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CACHE_HOME=" + folder.Path().string() +
      "/cache XDG_DATA_HOME=" + folder.Path().string() + "/data " + KEPLETS_BINARY_DIR +
      "/keplets-desktop";
  struct Case {
    const char* arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"--develop missing.kasm", 1, "keplets-desktop: missing.kasm: no such file\n"},
      {"--develop binary.kasm", 1, "binary.kasm is not KPS source text (it holds a NUL byte"},
      {"--develop", 2, "--develop"},
      {"--develop a.kasm --develop b.kasm", 2, "--develop given twice"},
      {"--develop a.kasm extra", 2, "unexpected argument extra"},
      {"--develop cache/keplets/develop/apps/notes.kps", 1, "lies in develop mode's own folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = RunCommand(launcher + " " + c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
  }
  // The user's run folder is not made; the develop folder is.
  EXPECT_FALSE(std::filesystem::exists("data"));
  EXPECT_TRUE(std::filesystem::is_regular_file("cache/keplets/develop/apps/shell.kps"));
}

}  // namespace
}  // namespace keplets
