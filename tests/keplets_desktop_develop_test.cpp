// Develop mode: the watched file made into the app, the develop run folder,
// and the loop that starts a fresh system when the file is saved and keeps
// the running one when the save is no good.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assembly/assembler.h"
#include "keplets_desktop/develop.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"
#include "tests/support/test_system.h"

namespace keplets::launcher {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// An app that opens one Keplet with this title and rests; its last lines
// may come from an include.
constexpr const char* kAppStart =
    "main:\n    PACE burst\n    DIMINT at\n    DIMSTR name\n    LET at 100\n";
constexpr const char* kAppOpen = "    KOPEN at at at at name name\n";
std::string App(const std::string& title) {
  return kAppStart + ("    LET name " + title + "\n") + kAppOpen;
}

TEST(DevelopFolder, FollowsTheCacheHomeOrTheHome) {
  EXPECT_EQ(DevelopFolderPath("/c", "/h"), fs::path("/c/keplets/develop"));
  EXPECT_EQ(DevelopFolderPath("relative", "/h"), fs::path("/h/.cache/keplets/develop"));
  EXPECT_EQ(DevelopFolderPath(nullptr, "/h"), fs::path("/h/.cache/keplets/develop"));
  EXPECT_EQ(DevelopFolderPath("", ""), std::nullopt);
}

TEST(DevelopFolder, IsLaidOutAfreshAndKeepsScreenshotsAndTheLog) {
  ScratchFolder scratch;
  WriteFile("share/apps/shell.kps", "shipped shell");
  WriteFile("share/apps/notes.kps", "notes");
  WriteFile("share/images/cupcake.bmp", "picture");
  WriteFile("share/develop/shell.kps", "develop shell");
  WriteFile("dev/apps/notes.kps", "changed notes");
  WriteFile("dev/apps/user.kps", "last session's app");
  WriteFile("dev/apps/stale.kps", "an app no longer shipped");
  WriteFile("dev/ss/ss.bmp", "screenshot");
  WriteFile("dev/debuglog.txt", "log");
  WriteFile("elsewhere/cupcake.bmp", "the user's own");
  fs::create_directory_symlink(fs::absolute("elsewhere"), "dev/images");
  std::string failure;
  ASSERT_TRUE(PrepareDevelopFolder("share", "dev", failure)) << failure;
  EXPECT_EQ(ReadFile("dev/apps/shell.kps"), "develop shell");
  EXPECT_EQ(ReadFile("dev/apps/notes.kps"), "notes");
  EXPECT_EQ(ReadFile("dev/images/cupcake.bmp"), "picture");
  EXPECT_FALSE(fs::exists("dev/apps/user.kps"));
  EXPECT_FALSE(fs::exists("dev/apps/stale.kps"));
  EXPECT_FALSE(fs::is_symlink("dev/images"));
  EXPECT_EQ(ReadFile("elsewhere/cupcake.bmp"), "the user's own");
  EXPECT_EQ(ReadFile("dev/ss/ss.bmp"), "screenshot");
  EXPECT_EQ(ReadFile("dev/debuglog.txt"), "log");

  fs::remove("share/develop/shell.kps");
  EXPECT_FALSE(PrepareDevelopFolder("share", "dev", failure));
  EXPECT_NE(failure.find("develop shell"), std::string::npos) << failure;
}

TEST(DevelopFolder, IsTakenByOneSessionAtATime) {
  ScratchFolder scratch;
  std::string failure;
  const int first = LockDevelopFolder("dev", failure);
  ASSERT_GE(first, 0) << failure;
  EXPECT_LT(LockDevelopFolder("dev", failure), 0);
  EXPECT_NE(failure.find("another keplets-desktop --develop"), std::string::npos) << failure;
  ::close(first);
  const int again = LockDevelopFolder("dev", failure);
  EXPECT_GE(again, 0) << failure;
  ::close(again);
}

TEST(DevelopBuild, MakesTheAppOrSaysWhyNot) {
  ScratchFolder scratch;
  const std::string program = kps::Assemble(App("One")).bytes;
  struct Case {
    const char* name;
    std::string bytes;  // what the file holds; empty: no file (or a folder)
    AppBuild::Outcome outcome;
    const char* message;  // a part of the messages
  };
  const Case cases[] = {
      {"source", App("One"), AppBuild::Outcome::Made, ""},
      {"source with a warning", "main:\n    JUMP nowhere\n", AppBuild::Outcome::Made,
       "app.kasm:2:"},
      {"source with an error", "main:\n    FROB x\n", AppBuild::Outcome::Faulty,
       "app.kasm:2:5: error:"},
      {"program", program, AppBuild::Outcome::Made, ""},
      {"program cut short", program.substr(0, 12), AppBuild::Outcome::Faulty, "app.kasm: error:"},
      {"binary",
       std::string("\x7f"
                   "ELF\0\0\1",
                   7),
       AppBuild::Outcome::NotText, "NUL byte"},
      {"missing", "", AppBuild::Outcome::Gone, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("app.kasm");
    if (!c.bytes.empty()) WriteFile("app.kasm", c.bytes);
    const AppBuild build = BuildApp(fs::absolute("app.kasm"), "app.kasm");
    EXPECT_EQ(build.outcome, c.outcome) << build.messages;
    EXPECT_NE(build.messages.find(c.message), std::string::npos) << build.messages;
    EXPECT_EQ(build.Made(), !build.program.empty());
    if (build.Made()) {
      EXPECT_EQ(build.program, c.bytes == program ? program : kps::Assemble(c.bytes).bytes);
    }
  }
  fs::create_directory("folder.kasm");
  EXPECT_EQ(BuildApp(fs::absolute("folder.kasm"), "folder.kasm").outcome,
            AppBuild::Outcome::Unreadable);
  ASSERT_EQ(::mkfifo("pipe.kasm", 0600), 0);
  const AppBuild pipe = BuildApp(fs::absolute("pipe.kasm"), "pipe.kasm");  // must not wait
  EXPECT_EQ(pipe.outcome, AppBuild::Outcome::Unreadable);
  EXPECT_NE(pipe.messages.find("pipe.kasm is not a regular file"), std::string::npos);

  // A link: made from where it leads, and watched in both places.
  WriteFile("real/app.kasm", App("One"));
  fs::create_directory("links");
  fs::create_symlink(fs::absolute("real/app.kasm"), "links/app.kasm");
  const AppBuild linked = BuildApp(fs::absolute("links/app.kasm"), "app.kasm");
  EXPECT_TRUE(linked.Made());
  EXPECT_EQ(linked.inputs, (std::vector<fs::path>{fs::absolute("links/app.kasm"),
                                                  fs::canonical("real/app.kasm")}));

  // Includes, beside the file and then in the library: each is an input.
  WriteFile("src/app.kasm",
            kAppStart + std::string(".include \"name.kasm\"\n.include \"open.kasm\"\n"));
  WriteFile("src/open.kasm", kAppOpen);
  WriteFile("library/name.kasm", "    LET name Included\n");
  const AppBuild included =
      BuildApp(fs::absolute("src/app.kasm"), "app.kasm", {fs::absolute("library").string()});
  EXPECT_TRUE(included.Made()) << included.messages;
  EXPECT_EQ(included.program, kps::Assemble(App("Included")).bytes);
  EXPECT_EQ(included.inputs,
            (std::vector<fs::path>{fs::absolute("src/app.kasm"), fs::absolute("library/name.kasm"),
                                   fs::absolute("src/open.kasm")}));
  fs::remove("src/open.kasm");
  const AppBuild missing = BuildApp(fs::absolute("src/app.kasm"), "app.kasm", {});
  EXPECT_EQ(missing.outcome, AppBuild::Outcome::Faulty);
  EXPECT_NE(missing.messages.find("app.kasm:6:"), std::string::npos) << missing.messages;
}

// The loop over the headless platform, in a develop folder laid out from the
// build's ready-to-run folder, with the app's file in a folder of its own.
class DevelopLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string failure;
    ASSERT_TRUE(PrepareDevelopFolder(fs::path(KEPLETS_BINARY_DIR) / "run", "dev", failure))
        << failure;
    fs::create_directory("src");
    file_ = fs::absolute("src/app.kasm");
    fs::current_path("dev");
  }

  // Passes enough for the shell to start the app and the app to open its Keplet.
  void RunPasses() {
    for (int i = 0; i < 20; ++i) RunPass(loop_.Current());
  }

  bool Shows(const std::string& title) {
    const KepletTable& keplets = loop_.Current().keplets;
    for (std::int32_t k = 1; k <= keplets.HighestIndex(); ++k) {
      if (keplets.At(k).title == title) return true;
    }
    return false;
  }

  // The loop's looks at the file, a while apart, as the passes would make them.
  void LookAWhile() {
    for (int i = 0; i < 4; ++i) loop_.Look(now_ += std::chrono::milliseconds(30));
  }

  ScratchFolder scratch_;
  fs::path file_;
  HeadlessPlatform platform_;
  std::ostringstream out_;
  DevelopLoop loop_{platform_, fs::absolute("src/app.kasm"), "app.kasm", {}, out_};
  DevelopLoop::Clock::time_point now_ = DevelopLoop::Clock::now();
};

TEST_F(DevelopLoopTest, StartsAfreshOnEverySaveThatMakesTheApp) {
  WriteFile(file_, App("One"));
  ASSERT_TRUE(loop_.Start()) << out_.str();
  RunPasses();
  EXPECT_TRUE(Shows("One"));
  EXPECT_EQ(ReadFile(kDevelopAppPath), kps::Assemble(App("One")).bytes);

  // Written in place, then saved as editors do: a new file renamed over it.
  WriteFile(file_, App("Two"));
  LookAWhile();
  EXPECT_EQ(loop_.Starts(), 2u);
  RunPasses();
  EXPECT_TRUE(Shows("Two"));
  EXPECT_FALSE(Shows("One"));
  WriteFile(file_.string() + ".new", App("Three"));
  fs::rename(file_.string() + ".new", file_);
  LookAWhile();
  RunPasses();
  EXPECT_EQ(loop_.Starts(), 3u);
  EXPECT_TRUE(Shows("Three"));

  // Nothing saved: nothing starts.
  LookAWhile();
  EXPECT_EQ(loop_.Starts(), 3u);

  // A save of a file it includes starts afresh too.
  const fs::path part = file_.parent_path() / "part.kasm";
  WriteFile(part, "    LET name Four\n" + std::string(kAppOpen));
  WriteFile(file_, kAppStart + std::string(".include \"part.kasm\"\n"));
  LookAWhile();
  RunPasses();
  EXPECT_TRUE(Shows("Four")) << out_.str();
  WriteFile(part, "    LET name Five\n" + std::string(kAppOpen));
  LookAWhile();
  RunPasses();
  EXPECT_EQ(loop_.Starts(), 5u);
  EXPECT_TRUE(Shows("Five"));
}

// A save's last step (the file closed after writing) starts the app at once;
// a file still being written starts it only once it has been still a while.
TEST_F(DevelopLoopTest, TakesASaveAtOnceAndAWriteOnceTheFileIsStill) {
  using std::chrono::milliseconds;
  WriteFile(file_, App("One"));
  ASSERT_TRUE(loop_.Start());
  WriteFile(file_, App("Two"));
  loop_.Look(now_ += milliseconds(100));
  loop_.Look(now_ += milliseconds(3));
  EXPECT_EQ(loop_.Starts(), 2u);

  std::ofstream writing(file_, std::ios::binary | std::ios::trunc);
  writing << App("Three") << std::flush;
  loop_.Look(now_ += milliseconds(100));
  loop_.Look(now_ += milliseconds(3));
  EXPECT_EQ(loop_.Starts(), 2u);
  loop_.Look(now_ += milliseconds(45));
  EXPECT_EQ(loop_.Starts(), 3u);
  RunPasses();
  EXPECT_TRUE(Shows("Three"));
}

TEST_F(DevelopLoopTest, KeepsTheRunningSystemThroughABadSaveAndAVanishedFile) {
  WriteFile(file_, App("One"));
  ASSERT_TRUE(loop_.Start());
  RunPasses();
  const System* running = &loop_.Current();

  WriteFile(file_, "main:\n    FROB x\n");
  LookAWhile();
  EXPECT_EQ(&loop_.Current(), running);
  EXPECT_NE(out_.str().find("app.kasm:2:5: error:"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("app.kasm does not assemble; the desktop goes on as it was"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(ReadFile(kDevelopAppPath), kps::Assemble(App("One")).bytes);

  fs::remove(file_);
  LookAWhile();
  EXPECT_EQ(&loop_.Current(), running);
  EXPECT_NE(out_.str().find("app.kasm is gone"), std::string::npos) << out_.str();
  RunPasses();
  EXPECT_TRUE(Shows("One"));

  WriteFile(file_, App("Back"));
  LookAWhile();
  RunPasses();
  EXPECT_EQ(loop_.Starts(), 2u);
  EXPECT_TRUE(Shows("Back"));

  // The whole folder goes and comes back.
  fs::rename(file_.parent_path(), "../gone");
  LookAWhile();
  fs::create_directory(file_.parent_path());
  WriteFile(file_, App("Again"));
  for (int i = 0; i < 20; ++i) loop_.Look(now_ += std::chrono::milliseconds(30));
  RunPasses();
  EXPECT_EQ(loop_.Starts(), 3u);
  EXPECT_TRUE(Shows("Again"));
}

TEST_F(DevelopLoopTest, AFileThatDoesNotAssembleAtFirstStartsTheDesktopWithoutIt) {
  WriteFile(file_, "main:\n    FROB x\n");
  ASSERT_TRUE(loop_.Start());
  RunPasses();
  EXPECT_FALSE(fs::exists(kDevelopAppPath));
  EXPECT_NE(out_.str().find("the desktop starts without it"), std::string::npos) << out_.str();
  WriteFile(file_, App("Mended"));
  LookAWhile();
  RunPasses();
  EXPECT_TRUE(Shows("Mended"));
}

TEST_F(DevelopLoopTest, AFileThatCannotBeUsedAtFirstStartsNothing) {
  EXPECT_FALSE(loop_.Start());
  EXPECT_NE(out_.str().find("no such file"), std::string::npos) << out_.str();
  WriteFile(file_, std::string("\0\1\2", 3));
  EXPECT_FALSE(loop_.Start());
  EXPECT_NE(out_.str().find("NUL byte"), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace keplets::launcher
