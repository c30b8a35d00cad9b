// keplets-run --save-session and --replay as real processes: a run on the real
// clock replays to the same tables, picture and session; a folder whose apps
// differ, a file cut short and a newer one are refused with a clear message.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "assembly/assembler.h"
#include "tests/support/run_process.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::Outcome;
using testing::ReadFile;
using testing::RunKepletsRun;
using testing::ScratchFolder;
using testing::WriteFile;

void CopyShippedFolder() {
  namespace fs = std::filesystem;
  const fs::path run = fs::path(KEPLETS_BINARY_DIR) / "run";
  for (const char* folder : {"apps", "images"})
    fs::copy(run / folder, folder, fs::copy_options::recursive);
  fs::create_directory("ss");
}

// Clicks at random points (the shell's buttons among them), drags, keys and
// text, "*" and F1 to F4; Escape at the end, or not.
std::string RandomEvents(std::mt19937_64& random, int passes) {
  std::string events;
  for (int pass = 1; pass < passes; pass += 1 + int(random() % 40)) {
    const int x = int(random() % 800), y = int(random() % 600);
    switch (random() % 6) {
      case 0:
      case 1:
        events += std::to_string(pass) + " mouse " + std::to_string(x) + " " + std::to_string(y) +
                  " 1\n" + std::to_string(pass + 1) + " mouse " + std::to_string(x) + " " +
                  std::to_string(y) + " 0\n";
        ++pass;
        break;
      case 2:
        events += std::to_string(pass) + " mouse " + std::to_string(x) + " " + std::to_string(y) +
                  " " + std::to_string(random() % 2) + "\n";
        break;
      case 3:
        events += std::to_string(pass) + " text Hello, 42!\n";
        break;
      case 4:
        events += std::to_string(pass) + " key 42\n";
        break;
      default:
        events += std::to_string(pass) + " key 255 " + std::to_string(59 + random() % 4) + "\n";
        break;
    }
  }
  if (random() % 2 == 0) events += std::to_string(passes) + " key 27\n";
  return events;
}

TEST(Replay, RunsOnTheRealClockReplayToTheSameTablesPictureAndSession) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    ScratchFolder folder;
    CopyShippedFolder();
    std::mt19937_64 random(seed);
    const int passes = 600 + int(random() % 1500);
    WriteFile("events.txt", RandomEvents(random, passes));
    const std::string outputs = " --dump-state state.json --screenshot end.bmp --save-session ";
    const Outcome recorded = RunKepletsRun("--events events.txt --passes " +
                                           std::to_string(passes) + outputs + "recorded.txt");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::string state = ReadFile("state.json");
    const std::string picture = ReadFile("end.bmp");
    const std::string log = ReadFile("debuglog.txt");
    const std::string star = ReadFile("ss/ss.bmp");

    std::filesystem::remove("ss/ss.bmp");
    const Outcome replayed = RunKepletsRun("--replay recorded.txt" + outputs + "replayed.txt");
    ASSERT_EQ(replayed.status, 0) << "seed " << seed << ": " << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out) << "seed " << seed;
    EXPECT_TRUE(ReadFile("state.json") == state) << "seed " << seed;
    EXPECT_TRUE(ReadFile("end.bmp") == picture) << "seed " << seed;
    EXPECT_TRUE(ReadFile("ss/ss.bmp") == star) << "seed " << seed;
    EXPECT_EQ(ReadFile("replayed.txt"), ReadFile("recorded.txt")) << "seed " << seed;
    // The panic's lines come again, with the recorded times of day.
    EXPECT_EQ(ReadFile("debuglog.txt"), log + log) << "seed " << seed;
  }
}

TEST(Replay, SaysAtWhichPassAFolderWithOtherAppsDiverges) {
  ScratchFolder folder;
  const kps::Assembly shell = kps::Assemble(
      "main:\n    DIMSTR path\n    LET path \"./apps/other.kps\"\n    PAUSE\n    RUN path\n"
      "    HOLD\n");
  const kps::Assembly other = kps::Assemble("main:\n    HOLD\n");
  const kps::Assembly changed = kps::Assemble("main:\n    PAUSE\n    HOLD\n");
  ASSERT_TRUE(shell.Succeeded() && other.Succeeded() && changed.Succeeded());
  WriteFile("apps/shell.kps", shell.bytes);
  WriteFile("apps/other.kps", other.bytes);
  const Outcome recorded = RunKepletsRun("--passes 100 --save-session s.txt");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::string session = ReadFile("s.txt");
  const std::size_t at = session.find(" file ", session.find("./apps/shell.kps"));
  ASSERT_NE(at, std::string::npos) << session;
  const std::string pass =
      session.substr(session.rfind('\n', at) + 1, at - session.rfind('\n', at) - 1);
  EXPECT_GT(std::stoi(pass), 1) << session;

  WriteFile("apps/other.kps", changed.bytes);
  Outcome replayed = RunKepletsRun("--replay s.txt");
  EXPECT_EQ(replayed.status, 3);
  EXPECT_NE(replayed.err.find("cannot follow the session from pass " + pass + " on"),
            std::string::npos)
      << replayed.err;
  EXPECT_NE(replayed.err.find("./apps/other.kps in this folder is not the file"), std::string::npos)
      << replayed.err;

  std::filesystem::remove("apps/shell.kps");
  replayed = RunKepletsRun("--replay s.txt");
  EXPECT_EQ(replayed.status, 3);
  EXPECT_NE(replayed.err.find("from pass 0 on: ./apps/shell.kps"), std::string::npos)
      << replayed.err;
}

TEST(Replay, RefusesSessionsCutShortOrNewer) {
  ScratchFolder folder;
  CopyShippedFolder();
  ASSERT_EQ(RunKepletsRun("--passes 50 --save-session s.txt").status, 0);
  const std::string session = ReadFile("s.txt");
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {session.substr(0, session.size() / 2), "cut short"},
      {"keplets-session 9\n" + session.substr(session.find('\n') + 1), "newer format (9)"},
      {"1 key 27\n", "not a session"},
      {"", "it is empty"},
  };
  for (const auto& c : cases) {
    WriteFile("bad.txt", c.text);
    const Outcome outcome = RunKepletsRun("--replay bad.txt");
    EXPECT_EQ(outcome.status, 2) << c.says;
    EXPECT_NE(outcome.err.find("keplets-run: bad.txt"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists("debuglog.txt"));
  }
  const Outcome mixed = RunKepletsRun("--replay s.txt --clock 10");
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("cannot go with --clock"), std::string::npos) << mixed.err;
}

}  // namespace
}  // namespace keplets
