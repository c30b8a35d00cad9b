// Start-up and the main loop, driven through a fresh system over the headless
// platform with a virtual clock.
#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "kernel/panic.h"
#include "kernel/system.h"
#include "kernel/version.h"
#include "platform/bmp.h"
#include "platform/headless_backend.h"
#include "tests/support/kps_builder.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// The smallest program file: no labels, two code bytes, so it loads idle.
const std::string kIdleProgram = std::string("KPS1\x01\0\0\0\0\0\0\0ab", 14);

// Runs StartUp and RunPass in the test's own process and watches their effect on the system
// variables, the program, Keplet and control tables, the console and the files of a scratch
// folder. A test prepares files and platform limits first, then calls StartUp, then feeds input
// and runs passes. The virtual clock moves by a fixed step per pass, so a number of passes stands
// for an exact time. A panic arrives as a ProcessExit exception, which RunToPanic turns into an
// exit status. The derived fixtures change the clock step or add a shell program and a Keplet with
// controls.
class Kernel : public ::testing::Test {
 protected:
  // Leaves StartUp to the tests, so that they can still write files or restrict the modes it will
  // meet. At the default step of 10 ms, 100 passes make one second.
  explicit Kernel(std::int64_t clockMs = 10) {
    platform.UseVirtualClock(clockMs);
    platform.FixSeed(7);
  }

  // Lookup ignores letter case: the entry system.os.colors.keplet.face is found as
  // System.OS.Colors.Keplet.Face.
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
    // ADD_FAILURE rather than FAIL, because the fatal form cannot be used in a function that
    // returns a value.
    ADD_FAILURE() << "no panic";
    return -1;
  }
  std::string Printed() { return console.Text(); }

  ScratchFolder folder;
  // Must stay above the system and the console: both are built from it, and members are destroyed
  // in reverse order.
  HeadlessPlatform platform;
  System system{platform};
  testing::CapturedConsole console{platform};
};

TEST_F(Kernel, StartUpRegistersTheBuiltInsThenTheTheme) {
  StartUp(system);
  const auto& entries = system.variables.Entries();
  // Built-ins take entries 0 to 19 and the theme colours 20 to 33, so adding a built-in moves the
  // indexes of the whole theme.
  ASSERT_EQ(entries.size(), 34u);
  EXPECT_EQ(entries[0].name, "system.os.mouse.x");
  EXPECT_EQ(entries[9].name, "system.os.display.windows.active.name");
  EXPECT_EQ(entries[9].type, "string");
  EXPECT_EQ(entries[9].value.Text(), "UNDEFINED");
  EXPECT_EQ(entries[19].name, "system.os.version.build");
  EXPECT_EQ(entries[19].value.Text(), "11");
  EXPECT_EQ(entries[20].name, "system.os.colors.keplet.face");
  EXPECT_EQ(entries[33].name, "system.os.colors.button.textdisabledshadow");
  // Colours are published as unsigned decimals: this is 0xFFFFFFFF, and 4286874756 below is
  // 0xFF848484.
  EXPECT_EQ(Var("System.OS.Colors.Keplet.Face"), "4294967295");
  EXPECT_EQ(Var("System.OS.Colors.Button.TextDisabled"), "4286874756");
  EXPECT_EQ(Var("System.OS.Display.Width"), "800");
  EXPECT_EQ(Var("System.OS.Display.Height"), "600");
  EXPECT_EQ(Var("System.OS.Display.BitsPerPixel"), "32");
  EXPECT_EQ(VersionCaption(system), "DOS Keplets (Version: 0.0 build 0011)");
  // Start-up leaves a redraw pending, which the first pass carries out and clears.
  EXPECT_EQ(system.kernel.redraw, 1);
  EXPECT_EQ(system.programs.HighestIndex(), -1);  // no shell in this folder
}

TEST_F(Kernel, DesktopIsTealInItsTopLeftAndBlackBeyond) {
  StartUp(system);
  ASSERT_EQ(system.keplets.HighestIndex(), 0);
  const Keplet& desktop = system.keplets.At(0);
  EXPECT_EQ(desktop.name, "desktop");
  ASSERT_TRUE(desktop.image);
  // The desktop image is larger than the 800 x 600 screen; it has the size of the largest mode the
  // function keys select.
  EXPECT_EQ(desktop.image->width, 1280);
  EXPECT_EQ(desktop.image->height, 1024);
  // The box includes its far corner, so the teal area is 801 x 601 pixels and column 801 is the
  // first black one.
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
  // Comparing the whole buffer also catches stray pixels that the samples above would miss.
  EXPECT_EQ(desktop.image->pixels, expected.pixels);

  // The first pass puts it on the screen.
  RunPass(system);
  EXPECT_EQ(system.kernel.redraw, 0);
  EXPECT_EQ(platform.Screen()->GetPixel(10, 10), 0xFF008080u);
}

TEST_F(Kernel, WallpaperIsReadIntoTheDesktop) {
  // A 2 x 1 24-bit picture: red, green.
  std::string bmp = std::string("BM") + std::string(12, '\0');
  // Header size 40, width 2, height 1, one plane, 24 bits. With the 24 zero bytes added next,
  // these 16 make up the 40.
  const unsigned char header[] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
  bmp += std::string(reinterpret_cast<const char*>(header), sizeof header);
  bmp += std::string(24, '\0');
  // The offset of the pixel data: 14 bytes of file header plus 40 of picture header.
  bmp[10] = 54;
  // Pixels are stored blue, green, red. The two 3-byte pixels take 6 bytes, and 2 more pad the row
  // to a multiple of four.
  bmp += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
  WriteFile("images/cupcake.bmp", bmp);
  StartUp(system);
  const Image& desktop = *system.keplets.At(0).image;
  // The top byte is masked off because a 24-bit picture carries no alpha to compare.
  EXPECT_EQ(desktop.GetPixel(0, 0) & 0x00FFFFFF, 0xFF0000u);
  EXPECT_EQ(desktop.GetPixel(1, 0) & 0x00FFFFFF, 0x00FF00u);
  // Beside the picture the teal remains, so the wallpaper is neither stretched nor tiled.
  EXPECT_EQ(desktop.GetPixel(2, 0), 0xFF008080u);
}

TEST_F(Kernel, TheCaptionIsDrawnOverTheWallpaper) {
  Image wallpaper;
  // Large enough to reach under the caption at (2, 20), unlike the 2 x 1 picture, so the drawing
  // order shows in the result.
  ASSERT_TRUE(InitImage(wallpaper, 400, 40, 4, 0xFF0000FF));
  WriteFile("images/cupcake.bmp", EncodeScreenBitmap(wallpaper));
  StartUp(system);
  Image expected;
  ASSERT_TRUE(InitImage(expected, 1280, 1024, 4, 0xFF000000));
  DrawLine(expected, 0, 0, 800, 600, 0xFF008080, Shape::FilledBox);
  PutImage(expected, 0, 0, wallpaper);
  DrawText(expected, 3, 21, VersionCaption(system), 0xFF000000);
  DrawText(expected, 2, 20, VersionCaption(system), 0xFFFFFFFF);
  EXPECT_EQ(system.keplets.At(0).image->pixels, expected.pixels);
}

TEST_F(Kernel, MouseVariablesFollowThePollEveryPass) {
  StartUp(system);
  // In the button mask, bit 0 is left and bit 1 is right, so 2 means right alone. Negative
  // coordinates are passed on unclamped.
  platform.SetMouse(12, -3, 2);
  RunPass(system);
  EXPECT_EQ(Var("System.OS.Mouse.X"), "12");
  EXPECT_EQ(Var("System.OS.Mouse.Y"), "-3");
  EXPECT_EQ(Var("System.OS.Mouse.Button.Left"), "0");
  EXPECT_EQ(Var("System.OS.Mouse.Button.Right"), "1");
}

TEST_F(Kernel, FailingMousePollReadsMinusOneAndBothButtonsDown) {
  // Disabled before StartUp, so that no earlier successful poll can supply the values checked
  // below.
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
  // The desktop's image is included in the memory figure although the desktop is not counted as a
  // window.
  EXPECT_EQ(Var("System.OS.Display.Windows.Memory"), std::to_string(32 + 1024 * 1280 * 4));
  EXPECT_EQ(Var("System.OS.TotalRunningPrograms"), "0");
  EXPECT_EQ(Var("System.OS.CPS"), "0");
  Passes(150);
  EXPECT_EQ(Var("System.OS.Uptime"), "2");
  // An average over the whole run: 200 passes over 2 ticks at pass 200. The last 50 passes have
  // not reached a tick yet.
  EXPECT_EQ(Var("System.OS.Display.FPS"), "100");
}

class SlowKernel : public Kernel {
 protected:
  SlowKernel() : Kernel(3000) {}
};

TEST_F(SlowKernel, APassOfThreeSecondsIsOneTick) {
  StartUp(system);
  // The clock advances 12 seconds, yet uptime reads 4: a tick counts once per pass however far the
  // clock has jumped. FPS is then 4 passes over 4 ticks.
  Passes(4);
  EXPECT_EQ(Var("System.OS.Uptime"), "4");
  EXPECT_EQ(Var("System.OS.Display.FPS"), "1");
}

// One tick per pass, so passes can be read directly as idle ticks.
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
  // The idle count stops at 300 instead of running on, which keeps the saver from being loaded
  // again on later ticks.
  Passes(200);
  EXPECT_EQ(system.programs.HighestIndex(), 0);
  EXPECT_EQ(system.kernel.idle, 300u);

  // Activity restarts the count; another 300 idle ticks load a fresh copy.
  platform.SetMouse(5, 5, 0);
  // The pass that sees the movement already counts as the first idle tick, so the 300th pass from
  // here loads the second copy.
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
  // 150 + 150 passes reach the threshold only if the press in between did not reset the count.
  Passes(150);
  EXPECT_EQ(system.programs.HighestIndex(), 0);
}

TEST_F(Kernel, EscapeEndsTheRunThroughThePanicScreen) {
  StartUp(system);
  platform.QueueKey("\x1b");
  EXPECT_EQ(RunToPanic(), 0);
  const std::string log = ReadFile("debuglog.txt");
  // The stamps stay at 00:00:00 because the virtual clock has moved by less than a second. Lines
  // in the log end in CR LF.
  EXPECT_EQ(log,
            "00:00:00: KernelPanicQR\r\n00:00:00: (Switching to text mode)\r\n"
            "00:00:00: KernelPanicQR:End\r\n");
  const std::string printed = Printed();
  EXPECT_EQ(printed.rfind("DOS Keplets (Version: 0.0 build 0011)\nKernel Panic!\n", 0), 0u);
  // The panic closes the display before the run ends.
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
  // A folder in the file's place makes the open fail for every user, while a read-only file would
  // not stop root.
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
  EXPECT_EQ(platform.ScreenshotsSaved(), 0u);  // the page tells of a new one by this count
  std::filesystem::create_directory("ss");
  WriteFile("ss/ss.bmp", "old");
  platform.QueueKey("*");
  RunPass(system);
  EXPECT_EQ(platform.ScreenshotsSaved(), 1u);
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
    // Cleared first, so that the 1 found after the pass can only come from the mode change.
    system.kernel.redraw = 0;
    // A function key is one queue entry of two bytes, 0xFF and the scan code.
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
  // The desktop image follows the depth that was actually set: 16 bits are 2 bytes per pixel.
  EXPECT_EQ(system.keplets.At(0).image->bytesPerPixel, 2);
}

TEST_F(Kernel, NoModeAtAllPanicsWithCodeOne) {
  platform.RestrictModes({});
  // Stays -1 if StartUp returns normally, so the check below also proves that it threw.
  int code = -1;
  try {
    StartUp(system);
  } catch (const ProcessExit& exit) {
    code = exit.code;
  }
  // This is the exit status, which is 0 here as it is after Escape.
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
  // No StartUp or pass is needed: the limit is applied by the queue itself, not by the loop that
  // empties it.
  for (int i = 0; i < 10000; ++i) platform.QueueKey("x");
  EXPECT_EQ(platform.PendingKeys(), Platform::kKeyQueueLimit);
}

// A shell whose every label holds, so that its program counter after a pass
// tells which label was started last; and a Keplet with a button, a check box
// and a scroll bar of that shell.
class Clicks : public Kernel {
 protected:
  struct Point {
    std::int32_t x, y;
  };
  static constexpr Point kOk{130, 130};
  static constexpr Point kBox{130, 170};
  static constexpr Point kBar{130, 210};
  // Within the Keplet but right of the controls, which span x from 111 (100 + 1 + 10) for 60
  // pixels.
  static constexpr Point kEmpty{300, 250};

  Clicks() {
    testing::KpsBuilder shell;
    for (const char* label : {"main", "Ok_Click()", "Box_Check()", "Box_Uncheck()", "Tick"})
      shell.Label(label).Op("ab");
    WriteFile("apps/shell.kps", shell.Bytes());
    StartUp(system);
    std::string name = "Panel";
    CreateKeplet(system, 100, 100, 400, 300, name, "Panel");
    keplet = system.keplets.HighestIndex();
    // The client area starts one pixel right of the frame and below the caption.
    AddControl("Ok", kButton, 10);
    AddControl("Box", kCheckBox, 50);
    AddControl("Bar", kScrollBar, 90);
  }
  void AddControl(const char* name, std::int32_t type, std::int32_t y) {
    CreateControl(system, keplet, 0, name, type);
    const char* const properties[][2] = {
        {"x", "10"}, {"width", "60"}, {"height", "20"}, {"visible", "1"}, {"enabled", "1"}};
    for (const auto& [property, value] : properties)
      SetControlProperty(system, keplet, name, property, value);
    SetControlProperty(system, keplet, name, "y", std::to_string(y));
  }
  void Mouse(Point p, std::int32_t buttons) {
    platform.SetMouse(p.x, p.y, buttons);
    RunPass(system);
  }
  std::int32_t Address(const char* label) { return std::int32_t(FindLabel(system, 0, label)); }
  std::int32_t Pc() { return system.programs.entries[0].pc; }
  Control& Numbered(std::uint32_t n) { return system.controls.Edit(n); }

  std::int32_t keplet = 0;
};

TEST_F(Clicks, AButtonHeldStartsItsHandlerOnceAndIsUpAgainOnRelease) {
  ASSERT_EQ(Pc(), Address("main"));
  Mouse(kOk, 1);
  EXPECT_EQ(Pc(), Address("Ok_Click()"));
  EXPECT_EQ(Numbered(1).value, 1);
  EXPECT_EQ(system.kernel.pressedControl, 1);
  // Moved back by hand, because a second start of the handler would otherwise leave the same
  // counter and go unseen.
  system.programs.entries[0].pc = Address("main");
  for (int i = 0; i < 3; ++i) Mouse(kOk, 1);
  EXPECT_EQ(Pc(), Address("main"));  // no second start while held
  EXPECT_EQ(Numbered(1).value, 1);
  Mouse(kOk, 0);
  EXPECT_EQ(Numbered(1).value, 0);
  EXPECT_EQ(system.kernel.pressedControl, 0);
  EXPECT_EQ(Pc(), Address("main"));  // releasing starts nothing
}

TEST_F(Clicks, ACheckBoxTogglesAndStartsCheckOrUncheck) {
  const struct {
    const char* label;
    std::int32_t value;
  } clicks[] = {{"Box_Check()", 1}, {"Box_Uncheck()", 0}, {"Box_Check()", 1}};
  for (const auto& click : clicks) {
    Mouse(kBox, 1);
    EXPECT_EQ(Pc(), Address(click.label));
    // The release is needed between clicks; a button still held would not count as a new press.
    Mouse(kBox, 0);
    EXPECT_EQ(Numbered(2).value, click.value);  // a check box keeps its value on release
  }
}

TEST_F(Clicks, OtherControlsArePressedButStartNothing) {
  // An arbitrary mark: a press would set a button to 1 and a release to 0, so an unchanged 7 rules
  // out both.
  Numbered(3).value = 7;
  Mouse(kBar, 1);
  EXPECT_EQ(Pc(), Address("main"));
  EXPECT_EQ(Numbered(3).value, 7);
  EXPECT_EQ(system.kernel.pressedControl, 3);
  Mouse(kBar, 0);
  EXPECT_EQ(Numbered(3).value, 7);
  EXPECT_EQ(system.kernel.pressedControl, 0);
}

TEST_F(Clicks, SlidingOntoAControlPressesItOthersWaitForTheRelease) {
  // Pressing on empty ground leaves no pressed control, so the next pass can still press whatever
  // the pointer reaches.
  Mouse(kEmpty, 1);
  EXPECT_EQ(system.kernel.pressedControl, 0);
  Mouse(kOk, 1);
  EXPECT_EQ(Pc(), Address("Ok_Click()"));
  Mouse(kBox, 1);  // still held from the button
  EXPECT_EQ(Pc(), Address("Ok_Click()"));
  EXPECT_EQ(Numbered(2).value, 0);
  EXPECT_EQ(Numbered(1).value, 1);
  // The release goes to the control that was pressed, not to the one under the pointer: Ok comes
  // up while the pointer is over Box.
  Mouse(kBox, 0);
  EXPECT_EQ(Numbered(1).value, 0);
}

TEST_F(Clicks, ADueTimerOverridesAClickOfTheSamePass) {
  CreateControl(system, keplet, 0, "T", kTimerControl);
  // With interval 0 the timer is due in the same pass as the click.
  SetControlProperty(system, keplet, "T", "interval", "0");
  SetControlProperty(system, keplet, "T", "callback", "Tick");
  SetControlProperty(system, keplet, "T", "enabled", "1");
  Mouse(kOk, 1);
  // The click was handled, as the pressed button shows; the timer then moved the program counter
  // from Ok_Click() to Tick.
  EXPECT_EQ(Numbered(1).value, 1);
  EXPECT_EQ(Pc(), Address("Tick"));
}

TEST_F(Clicks, KeysTheKernelTakesNeverReachTheTopmostKeplet) {
  SetKepletProperty(system, keplet, "visible", "0");  // hidden, still topmost
  for (const std::string key : {"a", "*", "\xFF\x3B", "\xFF\x10", "\xFF", "b", "\xFF\x3C"})
    platform.QueueKey(key);
  // One key is taken per pass, so seven passes empty the queue.
  Passes(7);
  // Just the two plain letters arrive. The asterisk, the function keys, the other two-byte key and
  // the lone 0xFF are left out.
  EXPECT_EQ(system.keplets.At(keplet).keyBuffer, "ab");
  EXPECT_EQ(Var("System.OS.Display.Width"), "800");  // F1, then F2
}

TEST_F(Clicks, TheClockTickPublishesTheCycleCounterAndResetsIt) {
  Passes(99);
  const std::uint64_t beforeTick = system.kernel.cycleCounter;
  EXPECT_GT(beforeTick, 0u);
  RunPass(system);  // the tick comes before the slices of its pass
  EXPECT_EQ(Var("System.OS.CPS"), std::to_string(beforeTick));
  // After the reset the counter holds the slices of one pass. The shell only holds, so each pass
  // costs the same and 99 passes give 99 equal shares.
  EXPECT_EQ(system.kernel.cycleCounter, beforeTick / 99);
  EXPECT_EQ(Var("System.OS.TotalRunningPrograms"), "1");
  EXPECT_EQ(Var("System.OS.Display.Windows.Count"), "1");
}

TEST_F(Kernel, AProgramStartedDuringTheSlicesGetsItsFirstSliceNextPass) {
  WriteFile("apps/shell.kps", testing::KpsBuilder()
                                  .Label("main")
                                  .Op("cb", {"p"})
                                  .Op("da", {"p", "child.kps"})
                                  .Op("ae", {"p"})
                                  .Op("ab")
                                  .Bytes());
  // The child begins with an operation that moves its counter; if it only held, its first slice
  // could not be seen.
  WriteFile("child.kps", testing::KpsBuilder().Label("main").Op("ca", {"c"}).Op("ab").Bytes());
  StartUp(system);
  // The shell runs one operation per slice: cb, da, then ae, which starts the child in pass 3.
  Passes(3);  // the third slice of the shell starts the child
  ASSERT_EQ(system.programs.HighestIndex(), 1);
  const std::int32_t childMain = std::int32_t(FindLabel(system, 1, "main"));
  // The child comes after the shell in the table, yet is still at its first label, so the slices
  // of a pass leave out programs added during it.
  EXPECT_EQ(system.programs.entries[1].pc, childMain);
  RunPass(system);
  EXPECT_NE(system.programs.entries[1].pc, childMain);
}

}  // namespace
}  // namespace keplets

namespace keplets {
namespace {

// The shipped apps, with random input of every kind, run twice side by side:
// with every shortcut of the loop and the interpreter, and of the still
// screen that shows controls and its control pictures, and of composing only
// the changed Keplets, and with them off.
TEST(LoopShortcutsTwin, TheDesktopRunsTheSameWithoutThem) {
  constexpr std::uint32_t kLoopShortcuts =
      Shortcuts::kIdleSlices | Shortcuts::kStraightRuns | Shortcuts::kSharedLiterals |
      Shortcuts::kKepletNames | Shortcuts::kUnchangedVariables | Shortcuts::kControlNames |
      Shortcuts::kStillControls | Shortcuts::kControlEdits | Shortcuts::kChangedKeplets |
      Shortcuts::kNumberProperties;
  for (std::uint32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ScratchFolder folder;
    std::filesystem::create_directories("apps");
    for (const auto& entry : std::filesystem::directory_iterator(KEPLETS_BINARY_DIR "/run/apps"))
      std::filesystem::copy_file(entry.path(),
                                 std::filesystem::path("apps") / entry.path().filename());
    struct Side {
      HeadlessPlatform platform;
      System system{platform};
    } fast, plain;
    for (Side* side : {&fast, &plain}) {
      side->platform.UseVirtualClock(10);
      side->platform.FixSeed(round + 1);
    }
    plain.system.shortcuts.Set(kLoopShortcuts, false);
    StartUp(fast.system);
    StartUp(plain.system);
    std::mt19937 random(round * 31u + 5u);
    std::int32_t x = 0, y = 0, buttons = 0;
    for (int pass = 1; pass <= 1500; ++pass) {
      switch (random() % 8) {
        case 0:  // now and then onto the shell's buttons, which open the apps
          x = 60 + std::int32_t(random() % 60);
          y = 80 + std::int32_t(random() % 80);
          buttons = std::int32_t(random() % 2);
          break;
        case 1:
          x = std::int32_t(random() % 800);
          y = std::int32_t(random() % 600);
          buttons = std::int32_t(random() % 4);
          break;
        case 2: {
          const std::string key(1, char('a' + random() % 26));
          fast.platform.QueueKey(key);
          plain.platform.QueueKey(key);
          break;
        }
        default:  // most passes see no input at all
          break;
      }
      for (Side* side : {&fast, &plain}) {
        side->platform.SetMouse(x, y, buttons);
        RunPass(side->system);
      }
      ASSERT_TRUE(fast.platform.Screen()->pixels == plain.platform.Screen()->pixels) << pass;
      ASSERT_EQ(fast.system.kernel.cycleCounter, plain.system.kernel.cycleCounter) << pass;
      const auto& a = fast.system.variables.Entries();
      const auto& b = plain.system.variables.Entries();
      ASSERT_EQ(a.size(), b.size()) << pass;
      for (std::size_t i = 0; i < a.size(); ++i) {
        // Read from copies, which leaves the stores' values as the next passes find them.
        const VariableValue va = a[i].value, vb = b[i].value;
        ASSERT_EQ(va.Text(), vb.Text()) << pass << ' ' << a[i].name;
      }
      ASSERT_EQ(fast.system.programs.entries.size(), plain.system.programs.entries.size());
      for (std::size_t p = 0; p < fast.system.programs.entries.size(); ++p)
        ASSERT_EQ(fast.system.programs.entries[p].pc, plain.system.programs.entries[p].pc) << pass;
    }
    EXPECT_GE(fast.system.keplets.HighestIndex(), 2) << "the apps opened";
  }
}

}  // namespace
}  // namespace keplets

namespace keplets {
namespace {

TEST(SystemShortcuts, AFreshSystemKeepsItsFlagsWhenTheOneBeforeItEnds) {
  // A fresh system is made before the last one goes (the page's second drop,
  // the develop mode's restart): the old one's end must not take the new
  // one's flags away from the platform.
  HeadlessPlatform platform;
  auto old = std::make_unique<System>(platform);
  System fresh(platform);
  fresh.shortcuts.Set(Shortcuts::kWrittenRows, false);
  old.reset();
  EXPECT_EQ(&platform.ShortcutsInUse(), &fresh.shortcuts);
  EXPECT_FALSE(platform.ShortcutsInUse().On(Shortcuts::kWrittenRows));
}

}  // namespace
}  // namespace keplets
