// The panic screens as the user sees them, and the debug log they leave.
#include <gtest/gtest.h>

#include <cstdio>

#include "kernel/kernel.h"
#include "kernel/panic.h"
#include "kernel/system.h"
#include "tests/support/qr_render.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;

// Runs the panic screens on a headless platform, with the exit caught and the console text
// captured. The version variables are defined up front so that the header line has known numbers:
// 0, 0 and 11 come out as "0.0 build 0011".
class Panic : public ::testing::Test {
 protected:
  Panic() {
    for (const char* name : {"System.OS.Version.Major", "System.OS.Version.Minor"}) {
      std::string type = "integer";
      system.variables.DefineVariable(name, type, "0");
    }
    std::string type = "integer";
    system.variables.DefineVariable("System.OS.Version.Build", type, "11");
  }

  void AddEntry(std::string file, std::uint32_t number, std::int32_t pc) {
    Program program;
    program.fileName = std::move(file);
    program.number = number;
    program.pc = pc;
    system.programs.entries.push_back(std::move(program));
  }
  // Turns the ProcessExit that ends a panic into its exit code. A panic that returns normally
  // gives -1, so falling through cannot pass for the expected 0.
  template <typename F>
  int Ends(F panic) {
    try {
      panic();
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    return -1;
  }
  // A failed conversion is reported here, and the empty list then fails the callers' size checks
  // or comparisons before any line is indexed.
  std::vector<std::string> PrintedLines() {
    auto lines = testing::Utf8ToCp437Lines(console->Text());
    EXPECT_TRUE(lines);
    return lines ? *lines : std::vector<std::string>{};
  }

  testing::ScratchFolder folder;
  testing::TestSystem fixture;
  // Members are built in the order they are declared: these references and the console below need
  // fixture to exist first.
  HeadlessPlatform& platform = fixture.platform;
  System& system = fixture.system;
  std::unique_ptr<testing::CapturedConsole> console =
      std::make_unique<testing::CapturedConsole>(platform);
};

TEST_F(Panic, QrScreenShowsHeaderThenAFramedPictureThatScans) {
  for (const std::int32_t code : {1, 2}) {
    // A fresh capture for each code, so that lines[0] is this panic's header and not the previous
    // one's.
    console = std::make_unique<testing::CapturedConsole>(platform);
    ASSERT_EQ(Ends([&] { KernelPanic(system, code); }), 0);
    const auto lines = PrintedLines();
    // Two header lines and the 15 rows of the frame; the iterator range below relies on them being
    // there.
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(lines[0], "DOS Keplets (Version: 0.0 build 0011)");
    EXPECT_EQ(lines[1], "Kernel Panic!");
    const std::vector<std::string> frame(lines.begin() + 2, lines.begin() + 17);
    EXPECT_EQ(frame, testing::FramedPanicPicture(PanicPicture(code)));
    if (!testing::QrReaderAvailable()) continue;
    ASSERT_TRUE(testing::WriteBlockPicturePgm(frame, "panic.pgm"));
    const auto text = testing::ReadQrCode("panic.pgm");
    ASSERT_TRUE(text) << "code " << code;
    EXPECT_NE(text->find(code == 1 ? "PANIC 1" : "PANIC 2"), std::string::npos) << *text;
  }
  EXPECT_FALSE(platform.DisplayOpen());
}

TEST_F(Panic, MessageScreenListsTheProgramsAndTheReason) {
  AddEntry("./apps/shell.kps", 123456789, 17);
  // The location is printed as an unsigned number, so -1 comes out as 4294967295, which is 2^32 -
  // 1.
  AddEntry("./apps/x.kps", 5, -1);
  ASSERT_EQ(Ends([&] { KernelPanicMessage(system, "Unable to create an image DC!"); }), 0);
  const auto lines = PrintedLines();
  const std::vector<std::string> expected = {
      "DOS Keplets (Version: 0.0 build 0011)",
      "Kernel Panic!",
      "",
      "Program name (0): ./apps/shell.kps (123456789) - LOCATION: 17",
      "Program name (1): ./apps/x.kps (5) - LOCATION: 4294967295",
      "Reason: Unable to create an image DC!",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(ReadFile("debuglog.txt"),
            "00:00:00: KernelPanic\r\n00:00:00: (Switching to text mode)\r\n"
            "00:00:00: (Listing all running programs)\r\n00:00:00: KernelPanic:End\r\n");
}

TEST_F(Panic, MessageScreenWithNoProgramsHasTheReasonAfterTheEmptyLine) {
  Ends([&] { KernelPanicMessage(system, "Unable to create an image DC!"); });
  const auto lines = PrintedLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Reason: Unable to create an image DC!");
}

TEST_F(Panic, LongLinesWrapAtEightyColumns) {
  // The program line has 18 characters before the name, 100 of name and 18 after it. These 136
  // fill one row of 80 and leave 56 for the next.
  AddEntry(std::string(100, 'p'), 1, 0);
  Ends([&] { KernelPanicMessage(system, "r"); });
  const auto lines = PrintedLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3].size(), 80u);
}

}  // namespace
}  // namespace keplets
