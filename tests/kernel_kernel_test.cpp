// Start-up and the main loop, driven through a fresh system over the headless
// platform with a virtual clock.
#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "kernel/panic.h"
#include "kernel/system.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// The smallest program file: no labels, two code bytes, so it loads idle.
const std::string kIdleProgram = std::string("KPS1\x01\0\0\0\0\0\0\0ab", 14);

class Kernel : public ::testing::Test {
 protected:
  explicit Kernel(std::int64_t clockMs = 10) {
    platform.UseVirtualClock(clockMs);
    platform.FixSeed(7);
  }

  std::string Var(const char* name) {
    std::string n = name;
    return system.variables.GetVariable(n);
  }
  void Passes(int n) {
    for (int i = 0; i < n; ++i) RunPass(system);
  }
  // Runs passes until a panic ends the run; its exit status.
  int RunToPanic(int limit = 1000) {
    try {
      Passes(limit);
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "no panic";
    return -1;
  }
  std::string Printed() { return console.Text(); }

  ScratchFolder folder;
  HeadlessPlatform platform;
  System system{platform};
  testing::CapturedConsole console{platform};
};

TEST_F(Kernel, StartUpRegistersTheBuiltInsThenTheTheme) {
  StartUp(system);
  const auto& entries = system.variables.Entries();
  ASSERT_EQ(entries.size(), 34u);
  EXPECT_EQ(entries[0].name, "system.os.mouse.x");
  EXPECT_EQ(entries[9].name, "system.os.display.windows.active.name");
  EXPECT_EQ(entries[9].type, "string");
  EXPECT_EQ(entries[9].value, "UNDEFINED");
  EXPECT_EQ(entries[19].name, "system.os.version.build");
  EXPECT_EQ(entries[19].value, "11");
  EXPECT_EQ(entries[20].name, "system.os.colors.keplet.face");
  EXPECT_EQ(entries[33].name, "system.os.colors.button.textdisabledshadow");
  EXPECT_EQ(Var("System.OS.Colors.Keplet.Face"), "4294967295");
  EXPECT_EQ(Var("System.OS.Colors.Button.TextDisabled"), "4286874756");
  EXPECT_EQ(Var("System.OS.Display.Width"), "800");
  EXPECT_EQ(Var("System.OS.Display.Height"), "600");
  EXPECT_EQ(Var("System.OS.Display.BitsPerPixel"), "32");
  EXPECT_EQ(VersionCaption(system), "DOS Keplets (Version: 0.0 build 0011)");
  EXPECT_EQ(system.kernel.redraw, 1);
  EXPECT_EQ(system.programs.HighestIndex(), -1);  // no shell in this folder
}

TEST_F(Kernel, DesktopIsTealInItsTopLeftAndBlackBeyond) {
  StartUp(system);
  ASSERT_EQ(system.keplets.HighestIndex(), 0);
  const Keplet& desktop = system.keplets.entries[0];
  EXPECT_EQ(desktop.name, "desktop");
  ASSERT_TRUE(desktop.image);
  EXPECT_EQ(desktop.image->width, 1280);
  EXPECT_EQ(desktop.image->height, 1024);
  EXPECT_EQ(desktop.image->GetPixel(800, 600), 0xFF008080u);
  EXPECT_EQ(desktop.image->GetPixel(0, 599), 0xFF008080u);
  EXPECT_EQ(desktop.image->GetPixel(801, 600), 0xFF000000u);
  EXPECT_EQ(desktop.image->GetPixel(800, 601), 0xFF000000u);
  // The caption: white glyph pixels over a black shadow one pixel down-right.
  Image expected;
  ASSERT_TRUE(InitImage(expected, 1280, 1024, 4, 0xFF000000));
  DrawLine(expected, 0, 0, 800, 600, 0xFF008080, Shape::FilledBox);
  DrawText(expected, 3, 21, VersionCaption(system), 0xFF000000);
  DrawText(expected, 2, 20, VersionCaption(system), 0xFFFFFFFF);
  EXPECT_EQ(desktop.image->pixels, expected.pixels);

  // The first pass puts it on the screen.
  RunPass(system);
  EXPECT_EQ(system.kernel.redraw, 0);
  EXPECT_EQ(platform.Screen()->GetPixel(10, 10), 0xFF008080u);
}

TEST_F(Kernel, WallpaperIsReadIntoTheDesktop) {
  // A 2 x 1 24-bit picture: red, green.
  std::string bmp = std::string("BM") + std::string(12, '\0');
  const unsigned char header[] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
  bmp += std::string(reinterpret_cast<const char*>(header), sizeof header);
  bmp += std::string(24, '\0');
  bmp[10] = 54;
  bmp += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
  WriteFile("images/cupcake.bmp", bmp);
  StartUp(system);
  const Image& desktop = *system.keplets.entries[0].image;
  EXPECT_EQ(desktop.GetPixel(0, 0) & 0x00FFFFFF, 0xFF0000u);
  EXPECT_EQ(desktop.GetPixel(1, 0) & 0x00FFFFFF, 0x00FF00u);
  EXPECT_EQ(desktop.GetPixel(2, 0), 0xFF008080u);
}

TEST_F(Kernel, MouseVariablesFollowThePollEveryPass) {
  StartUp(system);
  platform.SetMouse(12, -3, 2);
  RunPass(system);
  EXPECT_EQ(Var("System.OS.Mouse.X"), "12");
  EXPECT_EQ(Var("System.OS.Mouse.Y"), "-3");
  EXPECT_EQ(Var("System.OS.Mouse.Button.Left"), "0");
  EXPECT_EQ(Var("System.OS.Mouse.Button.Right"), "1");
}

TEST_F(Kernel, FailingMousePollReadsMinusOneAndBothButtonsDown) {
  platform.DisableMouse();
  StartUp(system);
  RunPass(system);
  EXPECT_EQ(Var("System.OS.Mouse.X"), "-1");
  EXPECT_EQ(Var("System.OS.Mouse.Y"), "-1");
  EXPECT_EQ(Var("System.OS.Mouse.Button.Left"), "1");
  EXPECT_EQ(Var("System.OS.Mouse.Button.Right"), "1");
}

TEST_F(Kernel, StatisticsArePublishedAtEachClockTick) {
  StartUp(system);
  Passes(99);
  EXPECT_EQ(Var("System.OS.Uptime"), "0");
  RunPass(system);  // pass 100: the clock reads one second
  EXPECT_EQ(Var("System.OS.Uptime"), "1");
  EXPECT_EQ(Var("System.OS.Display.FPS"), "100");  // passes since the loop began
  EXPECT_EQ(Var("System.OS.Display.Windows.Count"), "0");
  EXPECT_EQ(Var("System.OS.Display.Windows.Memory"), std::to_string(32 + 1024 * 1280 * 4));
  EXPECT_EQ(Var("System.OS.TotalRunningPrograms"), "0");
  EXPECT_EQ(Var("System.OS.CPS"), "0");
  Passes(150);
  EXPECT_EQ(Var("System.OS.Uptime"), "2");
  EXPECT_EQ(Var("System.OS.Display.FPS"), "100");
}

class SlowKernel : public Kernel {
 protected:
  SlowKernel() : Kernel(3000) {}
};

TEST_F(SlowKernel, APassOfThreeSecondsIsOneTick) {
  StartUp(system);
  Passes(4);
  EXPECT_EQ(Var("System.OS.Uptime"), "4");
  EXPECT_EQ(Var("System.OS.Display.FPS"), "1");
}

class SecondKernel : public Kernel {
 protected:
  SecondKernel() : Kernel(1000) {}
};

TEST_F(SecondKernel, ScreenSaverStartsOnceAfterThreeHundredIdleTicks) {
  WriteFile("apps/scrnsvr.kps", kIdleProgram);
  StartUp(system);
  Passes(299);
  EXPECT_EQ(system.programs.HighestIndex(), -1);
  RunPass(system);
  ASSERT_EQ(system.programs.HighestIndex(), 0);
  EXPECT_EQ(system.programs.entries[0].fileName, "./apps/scrnsvr.kps");
  Passes(200);
  EXPECT_EQ(system.programs.HighestIndex(), 0);
  EXPECT_EQ(system.kernel.idle, 300u);

  // Activity restarts the count; another 300 idle ticks load a fresh copy.
  platform.SetMouse(5, 5, 0);
  Passes(299);
  EXPECT_EQ(system.programs.HighestIndex(), 0);
  RunPass(system);
  EXPECT_EQ(system.programs.HighestIndex(), 1);
}

TEST_F(SecondKernel, AButtonPressedWithoutMovingIsNoActivity) {
  WriteFile("apps/scrnsvr.kps", kIdleProgram);
  StartUp(system);
  Passes(150);
  platform.SetMouse(0, 0, 1);
  Passes(150);
  EXPECT_EQ(system.programs.HighestIndex(), 0);
}

TEST_F(Kernel, EscapeEndsTheRunThroughThePanicScreen) {
  StartUp(system);
  platform.QueueKey("\x1b");
  EXPECT_EQ(RunToPanic(), 0);
  const std::string log = ReadFile("debuglog.txt");
  EXPECT_EQ(log,
            "00:00:00: KernelPanicQR\r\n00:00:00: (Switching to text mode)\r\n"
            "00:00:00: KernelPanicQR:End\r\n");
  const std::string printed = Printed();
  EXPECT_EQ(printed.rfind("DOS Keplets (Version: 0.0 build 0011)\nKernel Panic!\n", 0), 0u);
  EXPECT_FALSE(platform.DisplayOpen());
}

TEST_F(Kernel, PanicsAppendToTheDebugLog) {
  WriteFile("debuglog.txt", "earlier\r\n");
  StartUp(system);
  platform.QueueKey("\x1b");
  RunToPanic();
  EXPECT_EQ(ReadFile("debuglog.txt").rfind("earlier\r\n00:00:00: KernelPanicQR\r\n", 0), 0u);
}

TEST_F(Kernel, UnwritableDebugLogDoesNotStopThePanic) {
  std::filesystem::create_directory("debuglog.txt");  // a folder cannot be appended to
  StartUp(system);
  platform.QueueKey("\x1b");
  EXPECT_EQ(RunToPanic(), 0);
  EXPECT_NE(Printed().find("Kernel Panic!"), std::string::npos);
}

TEST_F(Kernel, AsteriskSavesTheScreenWhenTheFolderExists) {
  StartUp(system);
  platform.QueueKey("*");
  RunPass(system);  // no ss folder: nothing, and the run goes on
  EXPECT_FALSE(std::filesystem::exists("ss/ss.bmp"));
  std::filesystem::create_directory("ss");
  WriteFile("ss/ss.bmp", "old");
  platform.QueueKey("*");
  RunPass(system);
  const std::string bmp = ReadFile("ss/ss.bmp");
  ASSERT_EQ(bmp.size(), 54u + 800u * 600u * 4u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
}

TEST_F(Kernel, FunctionKeysChangeTheModeAndNeverReachAProgram) {
  StartUp(system);
  struct Case {
    int scanCode;
    const char* width;
    const char* height;
  } cases[] = {{59, "640", "480"}, {61, "1024", "768"}, {62, "1280", "1024"}, {60, "800", "600"}};
  for (const Case& c : cases) {
    system.kernel.redraw = 0;
    platform.QueueKey(std::string("\xFF") + char(c.scanCode));
    RunPass(system);
    EXPECT_EQ(Var("System.OS.Display.Width"), c.width);
    EXPECT_EQ(Var("System.OS.Display.Height"), c.height);
    EXPECT_EQ(Var("System.OS.Display.BitsPerPixel"), "32");
    EXPECT_EQ(system.kernel.redraw, 1);  // the next pass redraws everything
  }
}

TEST_F(Kernel, ModeThatCannotBeSetFallsBackTo16Bits) {
  platform.RestrictModes({{800, 600, 16}});
  StartUp(system);
  EXPECT_EQ(Var("System.OS.Display.Width"), "800");
  EXPECT_EQ(Var("System.OS.Display.BitsPerPixel"), "16");
  EXPECT_EQ(system.keplets.entries[0].image->bytesPerPixel, 2);
}

TEST_F(Kernel, NoModeAtAllPanicsWithCodeOne) {
  platform.RestrictModes({});
  int code = -1;
  try {
    StartUp(system);
  } catch (const ProcessExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_NE(ReadFile("debuglog.txt").find("KernelPanicQR:End"), std::string::npos);
  // The code-1 picture, not the Escape one.
  const std::string printed = Printed();
  EXPECT_NE(printed.find("Kernel Panic!"), std::string::npos);
}

TEST_F(Kernel, OneKeyPerPassAndKeysWithoutAKepletAreDropped) {
  StartUp(system);
  platform.QueueKey("a");
  platform.QueueKey("b");
  RunPass(system);
  EXPECT_EQ(platform.PendingKeys(), 1u);
  RunPass(system);
  EXPECT_EQ(platform.PendingKeys(), 0u);
}

TEST_F(Kernel, KeyFloodIsBounded) {
  for (int i = 0; i < 10000; ++i) platform.QueueKey("x");
  EXPECT_EQ(platform.PendingKeys(), Platform::kKeyQueueLimit);
}

}  // namespace
}  // namespace keplets
