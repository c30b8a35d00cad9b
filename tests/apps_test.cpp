// The apps, run in the whole system on the headless platform. Every app is
// assembled from its source into a scratch folder's apps/, the kernel starts
// the shell from there, and the tests press the mouse and type as a user
// would, then look at the tables and at the pixels of the Keplets.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembler.h"
#include "keplet/widgets.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/image.h"
#include "script/observer.h"
#include "tests/support/shipped_sources.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

constexpr Colour kWhite = 0xFFFFFFFF;
// Passes by which the shell has answered a click and its app has set up.
constexpr int kShellAnswer = 3;
constexpr Colour kBlack = 0xFF000000;
constexpr Colour kFrame = 0xFF2173D9;    // the theme's Keplet frame colour
constexpr Colour kRedInk = 0xFFDC1E1E;   // Sketch's Red
constexpr Colour kBlueInk = 0xFF1E46DC;  // Sketch's Blue

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

std::string ReadSource(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With the include library, as the build's kpsasm finds it.
std::string Assembled(const std::string& source, const std::string& what) {
  kps::Assembly assembly = kps::Assemble(source, testing::ShippedSourceOptions(what));
  std::string messages;
  for (const auto& diagnostic : assembly.diagnostics)
    messages += kps::FormatDiagnostic(what, diagnostic) + "\n";
  EXPECT_TRUE(assembly.Succeeded()) << messages;
  return assembly.bytes;
}

// Every app of the source tree, assembled into ./apps/ as the build does.
void InstallApps() {
  for (const auto& entry : std::filesystem::directory_iterator(KEPLETS_SOURCE_DIR "/apps")) {
    if (entry.path().extension() != ".kasm") continue;
    WriteFile(std::filesystem::path("apps") / (entry.path().stem().string() + ".kps"),
              Assembled(ReadSource(entry.path()), entry.path().filename().string()));
  }
}

// Whether the image shows the button `c` as a lone, enabled, released button
// of that caption would be drawn, whatever lay there before.
::testing::AssertionResult ButtonShown(const Theme& theme, const Image& image, const Control& c,
                                       std::string_view caption) {
  Image expected;
  InitImage(expected, image.width, image.height, 4, 0);
  const std::int32_t x1 = 1 + c.x;
  const std::int32_t y1 = 12 + c.y;
  DrawButton(theme, expected, x1, y1, x1 + c.width, y1 + c.height, caption, 0, 1, 0);
  for (std::int32_t y = y1; y <= y1 + c.height; ++y)
    for (std::int32_t x = x1; x <= x1 + c.width; ++x)
      if (image.GetPixel(x, y) != expected.GetPixel(x, y))
        return ::testing::AssertionFailure() << c.name << " differs from a button \"" << caption
                                             << "\" at (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

bool Overlap(const Keplet& a, const Keplet& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

class Apps : public ::testing::Test {
 protected:
  explicit Apps(std::int64_t clockMs = 10) : clockMs_(clockMs) {
    platform.UseVirtualClock(clockMs);
    platform.FixSeed(5);
  }

  void SetUp() override {
    InstallApps();
    StartUp(system);
    Passes(2);
    shell = KepletTitled("DOS Keplets");
    ASSERT_GT(shell, 0);
  }

  void Passes(int n) {
    for (int i = 0; i < n; ++i) RunPass(system);
  }

  const Keplet& K(int index) const { return system.keplets.At(index); }
  const Image& ImageOf(int keplet) const { return *K(keplet).image; }

  // The newest Keplet of that title, or 0.
  int KepletTitled(std::string_view title) const {
    for (int i = system.keplets.HighestIndex(); i > 0; --i)
      if (K(i).title == title && K(i).hasCaption == 1) return i;
    return 0;
  }

  const Control* Find(int keplet, std::string_view name) const {
    for (std::uint32_t n : system.controls.OfKeplet(keplet))
      if (system.controls.Number(n).name == name) return &system.controls.Number(n);
    return nullptr;
  }
  const Control& C(int keplet, std::string_view name) const {
    const Control* control = Find(keplet, name);
    EXPECT_NE(control, nullptr) << name;
    static const Control none;
    return control ? *control : none;
  }

  // The middle of a control's hit box on the screen.
  Point Centre(int keplet, std::string_view name) const {
    const Control& c = C(keplet, name);
    const Keplet& k = K(keplet);
    const std::int32_t top = k.y1 + (k.hasCaption == 1 ? 12 : 1) + c.y;
    return {k.x1 + 1 + c.x + c.width / 2, top + c.height / 2};
  }
  // A point of a Keplet's image, on the screen.
  Point OnScreen(int keplet, std::int32_t x, std::int32_t y) const {
    return {K(keplet).x1 + x, K(keplet).y1 + y};
  }

  void MouseTo(Point p, std::int32_t buttons) {
    platform.SetMouse(p.x, p.y, buttons);
    Passes(1);
  }
  void Click(Point p) {
    MouseTo(p, 1);
    MouseTo(p, 0);
  }
  // Clicks in a pass in which no timer falls due: a timer firing in the
  // pass of a click starts its callback over the click's handler.
  void ClickControl(int keplet, std::string_view name) {
    for (int i = 0; i < 1000 && TimerDueNextPass(); ++i) Passes(1);
    Click(Centre(keplet, name));
  }
  bool TimerDueNextPass() const {
    const double next = double((platform.PassNumber() + 1) * clockMs_) / 1000.0;
    for (const Timer& timer : system.timers.entries)
      if (timer.enabled == 1 && next >= timer.due) return true;
    return false;
  }
  // Presses at a, moves to b in steps with the button held, releases.
  void Stroke(Point a, Point b) {
    MouseTo(a, 1);
    for (int i = 1; i <= 4; ++i) MouseTo({a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4}, 1);
    MouseTo(b, 0);
  }

  // Clicks a shell button and gives the new app time to set up.
  int Open(std::string_view button, std::string_view title) {
    ClickControl(shell, button);
    Passes(kShellAnswer);
    return KepletTitled(title);
  }

  // Whether the box at drawing coordinates (x, y), `width` pixels wide and
  // one line high, shows exactly this text in this colour on white: the
  // letters, and nothing left over from what was drawn there before.
  ::testing::AssertionResult ShowsText(int keplet, std::int32_t x, std::int32_t y,
                                       std::int32_t width, std::string_view text,
                                       Colour colour) const {
    Image expected;
    InitImage(expected, width, 8, 4, kWhite);
    DrawText(expected, 0, 0, text, colour);
    const Image& image = ImageOf(keplet);
    for (std::int32_t row = 0; row < 8; ++row)
      for (std::int32_t col = 0; col < width; ++col) {
        const std::uint32_t seen = image.GetPixel(x + 1 + col, y + 13 + row);
        if (seen != expected.GetPixel(col, row))
          return ::testing::AssertionFailure()
                 << "\"" << text << "\" differs at drawing point (" << x + col << ", " << y + row
                 << "): 0x" << std::hex << seen;
      }
    return ::testing::AssertionSuccess();
  }

  // Puts a user's app in place, clicks Run user.kps and sees it loaded.
  ::testing::AssertionResult RunUsersApp() {
    WriteFile("apps/user.kps",
              Assembled("main:\n DIMINT n\nloop:\n ADD n n 1\n JUMP loop\n", "user"));
    ClickControl(shell, "User");
    Passes(kShellAnswer);
    if (system.programs.entries.size() != 2u ||
        system.programs.entries.back().fileName != "./apps/user.kps")
      return ::testing::AssertionFailure() << system.programs.entries.size() << " programs";
    return ::testing::AssertionSuccess();
  }

  // Whether the Keplet's image shows the enabled, released button `name` as
  // a lone button of that caption would be drawn, whatever lay there before.
  ::testing::AssertionResult ShowsButton(int keplet, std::string_view name,
                                         std::string_view caption) const {
    return ButtonShown(system.theme, ImageOf(keplet), C(keplet, name), caption);
  }

  // The image rows from `top` to `bottom` as bytes, to see whether they change.
  std::string Rows(int keplet, std::int32_t top, std::int32_t bottom) const {
    const Image& image = ImageOf(keplet);
    return std::string(reinterpret_cast<const char*>(image.Row(top)),
                       std::size_t(image.rowPitch) * std::size_t(bottom - top + 1));
  }

  std::int64_t clockMs_;
  ScratchFolder folder;
  HeadlessPlatform platform;
  System system{platform};
  int shell = 0;
};

TEST_F(Apps, ShellWelcomesTheUserAndHasAButtonForEveryApp) {
  const Keplet& k = K(shell);
  EXPECT_EQ(system.programs.entries[0].fileName, "./apps/shell.kps");
  EXPECT_EQ(k.visible, 1);
  EXPECT_GT(k.y1, 30);  // below the version caption
  EXPECT_TRUE(ShowsText(shell, 6, 4, 144, "Welcome, Test User", kBlack));
  // Keys go to the topmost Keplet, and a new one opens beneath: said in
  // black on white, as everything a user must read.
  EXPECT_TRUE(ShowsText(shell, 6, 15, 144, "Click a new window", kBlack));
  EXPECT_TRUE(ShowsText(shell, 6, 25, 144, "before you type.", kBlack));

  const struct {
    const char* name;
    const char* caption;
  } kButtons[] = {{"Notes", "Notes"},       {"Monitor", "Monitor"}, {"Sketch", "Sketch"},
                  {"Controls", "Controls"}, {"About", "About"},     {"Saver", "Screen saver"},
                  {"User", "Run user.kps"}};
  // and UserOn, which stands hidden over User until Run user.kps is clicked
  ASSERT_EQ(system.controls.OfKeplet(shell).size(), std::size(kButtons) + 1);
  EXPECT_EQ(C(shell, "UserOn").visible, 0);
  for (const auto& button : kButtons) {
    SCOPED_TRACE(button.name);
    const Control& c = C(shell, button.name);
    EXPECT_EQ(c.type, kButton);
    EXPECT_EQ(c.text, button.caption);
    EXPECT_EQ(c.visible, 1);
    EXPECT_EQ(c.enabled, 1);
    const Point p = Centre(shell, button.name);
    EXPECT_TRUE(k.x1 < p.x && p.x < k.x2 && k.y1 + 12 < p.y && p.y < k.y2);
  }
}

// A second click on an app's button must not load a second copy, whose
// Keplet would lie exactly under the first where nobody sees it: the button
// says the app is open, in a caption that stays legible (a disabled one is
// grey on the button face), and its clicks load nothing more.
TEST_F(Apps, EveryShellButtonStartsItsAppOnceInAKepletOfItsOwn) {
  const struct {
    const char* button;
    const char* path;
    const char* title;
  } kApps[] = {
      {"Notes", "./apps/notes.kps", "Notes"},
      {"Monitor", "./apps/monitor.kps", "Monitor"},
      {"Sketch", "./apps/sketch.kps", "Sketch"},
      {"Controls", "./apps/controls.kps", "Controls"},
  };
  std::vector<int> opened = {shell, KepletTitled("About DOS Keplets")};
  for (const auto& app : kApps) {
    SCOPED_TRACE(app.button);
    const auto programs = system.programs.entries.size();
    const int keplet = Open(app.button, app.title);
    ASSERT_EQ(system.programs.entries.size(), programs + 1);
    EXPECT_EQ(system.programs.entries.back().fileName, app.path);
    ASSERT_GT(keplet, 0);
    const Keplet& k = K(keplet);
    EXPECT_EQ(k.visible, 1);
    EXPECT_TRUE(k.x1 >= 0 && k.y1 >= 0 && k.x2 <= 800 && k.y2 <= 600);
    // Each opens under the others, so it must not lie under any of them.
    for (int other : opened) EXPECT_FALSE(Overlap(k, K(other))) << K(other).title;
    opened.push_back(keplet);

    EXPECT_EQ(C(shell, app.button).text, std::string(app.button) + " (open)");
    EXPECT_EQ(C(shell, app.button).enabled, 1);
    const int keplets = system.keplets.HighestIndex();
    ClickControl(shell, app.button);
    Passes(kShellAnswer);
    EXPECT_EQ(system.programs.entries.size(), programs + 1);
    EXPECT_EQ(system.keplets.HighestIndex(), keplets);
  }
}

// Run user.kps starts the user's own app from ./apps/user.kps, once. The
// button then reads "user.kps running": UserOn, drawn over User, which is
// disabled so that clicks reach UserOn, which does nothing.
TEST_F(Apps, ShellRunsTheUsersOwnAppOnce) {
  ASSERT_TRUE(RunUsersApp());
  auto showsRunning = [&]() {
    EXPECT_EQ(C(shell, "UserOn").visible, 1);
    EXPECT_EQ(C(shell, "UserOn").enabled, 1);
    EXPECT_EQ(C(shell, "User").enabled, 0);
    EXPECT_EQ(C(shell, "UserOn").text, "user.kps running");
  };
  showsRunning();
  EXPECT_TRUE(ShowsButton(shell, "UserOn", "user.kps running"));
  ClickControl(shell, "UserOn");
  Passes(kShellAnswer);
  EXPECT_EQ(system.programs.entries.size(), 2u);
  // Once the count of programs shows the user's app, the shell knows it for
  // its own, takes it for no saver and keeps saying it runs, in every pass.
  for (int pass = 0; pass < 500; ++pass) {
    Passes(1);
    ASSERT_EQ(C(shell, "UserOn").visible, 1) << pass;
    ASSERT_EQ(C(shell, "User").enabled, 0) << pass;
  }
  showsRunning();
  EXPECT_EQ(C(shell, "Saver").enabled, 1);
}

// Without the file nothing runs. The count of programs, a moment later,
// shows it: the button then says so and is usable again, and a click after
// the file is put there runs it.
TEST_F(Apps, ShellSaysWhenThereIsNoUserAppAndRunsItOnceItIsThere) {
  ClickControl(shell, "User");
  Passes(kShellAnswer);
  EXPECT_EQ(system.programs.entries.size(), 1u);
  EXPECT_EQ(C(shell, "UserOn").visible, 1);
  Passes(300);  // three virtual seconds: the count was refreshed twice
  EXPECT_EQ(system.programs.entries.size(), 1u);
  EXPECT_EQ(C(shell, "UserOn").visible, 0);
  EXPECT_EQ(C(shell, "User").enabled, 1);
  EXPECT_EQ(C(shell, "User").text, "no ./apps/user.kps");
  // What shows is User's own picture, drawn over what UserOn left.
  EXPECT_TRUE(ShowsButton(shell, "User", "no ./apps/user.kps"));

  ASSERT_TRUE(RunUsersApp());
  Passes(300);
  EXPECT_EQ(C(shell, "UserOn").visible, 1);
  EXPECT_EQ(C(shell, "User").enabled, 0);
}

// While a saver shows, a click on Saver would load a second one under it:
// the button is disabled until the press that wakes the saver.
TEST_F(Apps, ShellStartsTheScreenSaverOnRequestOneAtATime) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ClickControl(shell, "Saver");
    Passes(kShellAnswer);
    ASSERT_EQ(system.programs.entries.size(), std::size_t(1 + round));
    EXPECT_EQ(system.programs.entries.back().fileName, "./apps/scrnsvr.kps");
    // The saver draws on the screen; its own Keplet is one pixel.
    const int saver = system.keplets.HighestIndex();
    EXPECT_EQ(K(saver).hasCaption, 0);
    EXPECT_EQ(K(saver).x2 - K(saver).x1, 1);
    EXPECT_EQ(K(saver).y2 - K(saver).y1, 1);
    const Image& screen = *platform.Screen();
    EXPECT_EQ(screen.GetPixel(799, 599), 0xFF000000u);
    EXPECT_EQ(screen.GetPixel(0, 0), 0xFF000000u);
    const Point inShell = OnScreen(shell, 80, 20);
    EXPECT_EQ(screen.GetPixel(inShell.x, inShell.y), ImageOf(shell).GetPixel(80, 20));
    EXPECT_EQ(C(shell, "Saver").enabled, 0);
    ClickControl(shell, "Saver");  // reaches the saver's own button instead
    Passes(60);                    // which answers after the saver's pause
    EXPECT_EQ(system.programs.entries.size(), std::size_t(1 + round));
    EXPECT_EQ(K(saver).visible, 0);
    EXPECT_EQ(C(shell, "Saver").enabled, 1);
    EXPECT_EQ(screen.GetPixel(799, 599), ImageOf(0).GetPixel(799, 599));
  }
}

// Counts the drawing instructions (TEXT, SHAPE, RGB, INK) each program runs.
class DrawingCounter final : public ProgramObserver {
 public:
  void InstructionDone(const System& system, std::int32_t program, std::int32_t address) override {
    const std::string& code = system.programs.entries[std::size_t(program)].code;
    if (address < 1 || std::size_t(address) + 1 > code.size()) return;
    const std::string_view op(code.data() + address - 1, 2);
    if (op == "bc" || op == "be" || op == "bg" || op == "bk") ++draws[program];
  }
  void HandlerStarted(const System&, std::int32_t, std::string_view, HandlerCause) override {}
  std::map<std::int32_t, int> draws;
};

// What the apps show changes only when a key comes, a stroke is drawn or a
// second passes, and only then do they draw: on a still desktop the shell
// and Sketch draw nothing, Notes only the keys that came (a TEXT of none),
// Monitor its figures once a second.
TEST_F(Apps, TheAppsDrawOnlyWhenWhatTheyShowChanged) {
  const int notes = Open("Notes", "Notes");
  const int monitor = Open("Monitor", "Monitor");
  const int sketch = Open("Sketch", "Sketch");
  ASSERT_GT(notes * monitor * sketch, 0);
  Passes(200);
  auto programOf = [&](int keplet) {
    return system.controls.Number(system.controls.OfKeplet(keplet).front()).program;
  };
  DrawingCounter counter;
  system.observer = &counter;
  Passes(500);  // five virtual seconds
  system.observer = nullptr;
  EXPECT_EQ(counter.draws[0], 0);  // the shell
  EXPECT_EQ(counter.draws[programOf(sketch)], 0);
  EXPECT_LE(counter.draws[programOf(notes)], 500);  // one TEXT of no keys a pass
  EXPECT_GT(counter.draws[programOf(monitor)], 0);
  EXPECT_LE(counter.draws[programOf(monitor)], 6 * 12);
}

// Notes: the lines that it shows for a text, the last twelve of 36 letters.
class NotesApp : public Apps {
 protected:
  void SetUp() override {
    Apps::SetUp();
    notes = Open("Notes", "Notes");
    ASSERT_GT(notes, 0);
    Click(OnScreen(notes, 150, 100));  // on the writing area: keys go to the topmost Keplet
    ASSERT_EQ(system.keplets.ZOrder()[1], notes);
  }
  void Type(std::string_view keys, int settle = 3) {
    for (char c : keys) platform.QueueKey(std::string(1, c));
    Passes(int(keys.size()) + settle);  // the kernel hands on one key a pass
  }
  ::testing::AssertionResult ShowsLines(const std::string& text) const {
    const std::size_t lines = (text.size() + 35) / 36;
    const std::size_t first = lines > 12 ? lines - 12 : 0;
    for (std::size_t i = 0; i < 12; ++i) {
      const std::size_t at = (first + i) * 36;
      const std::string line = at < text.size() ? text.substr(at, 36) : std::string();
      auto shown = ShowsText(notes, 5, 37 + 10 * std::int32_t(i), 288, line, kBlack);
      if (!shown) return shown << " (line " << i << " of " << lines << ")";
    }
    return ::testing::AssertionSuccess();
  }
  int notes = 0;
};

TEST_F(NotesApp, ShowsWhatIsTypedWrappedAtThirtySixLettersAndScrolls) {
  // Where the keys go, in legible text at the top.
  EXPECT_TRUE(ShowsText(notes, 5, 2, 288, "Keys go to the window on top: click", 0xFF707070));
  EXPECT_TRUE(ShowsText(notes, 5, 12, 288, "here first. Lines wrap at 36; no", 0xFF707070));
  std::string typed = "Hello, notes!";
  Type(typed);
  EXPECT_EQ(K(notes).keyBuffer, "");
  EXPECT_TRUE(ShowsLines(typed));

  const std::string more = " The quick brown fox jumps over the lazy dog, twice.";
  Type(more);
  typed += more;
  EXPECT_TRUE(ShowsLines(typed));
  // What the lines spill beside the area is painted over: the margins are
  // white again and the frame keeps its colour.
  const Image& image = ImageOf(notes);
  for (std::int32_t y = 50; y < 168; ++y) {
    EXPECT_EQ(image.GetPixel(0, y), kFrame) << y;
    EXPECT_EQ(image.GetPixel(299, y), kFrame) << y;
    EXPECT_EQ(image.GetPixel(2, y), kWhite) << y;
    EXPECT_EQ(image.GetPixel(297, y), kWhite) << y;
  }

  // Backspace is one more byte: it shows, it does not take a letter away.
  Type("\x08");
  typed += '\x08';
  EXPECT_TRUE(ShowsLines(typed));

  // Past twelve lines the latest ones stay in view; every byte counts as
  // one letter, digits, blanks and the bytes that numbers are made of too.
  std::string bytes;
  for (int b = 32; b < 255; ++b)
    if (b != '*') bytes += char(b);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Type(bytes);
    typed += bytes;
    EXPECT_TRUE(ShowsLines(typed));
  }
}

TEST_F(NotesApp, ShowsAKeyInThePassAfterTheKernelTookIt) {
  platform.QueueKey("A");
  Passes(1);  // the kernel puts it into the key buffer at the end of the pass
  EXPECT_FALSE(ShowsLines("A"));
  Passes(1);
  EXPECT_TRUE(ShowsLines("A"));
}

// A click on Clear empties the text whatever pass it falls into, also with
// keys arriving all the while: those typed before it go, a key that the
// kernel hands on in the pass of the click comes after it and stays.
TEST_F(NotesApp, NeverLosesAClickOnClear) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Type("some text", round % 5);
    if (round % 2 == 1) platform.QueueKey("x");
    Click(Centre(notes, "Clear"));
    Passes(2);
    EXPECT_TRUE(ShowsLines(round % 2 == 1 ? "x" : ""));
  }
}

// The key that begins a thirteenth line has the whole area drawn again by a
// timer in the next pass; Clear is out of reach for that pass, and a press
// held into the pass after presses it there.
TEST_F(NotesApp, APressOnClearHeldAcrossTheRedrawOfAScrollClears) {
  const Point clear = Centre(notes, "Clear");
  for (int phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(phase);
    for (int part = 0; part < 3; ++part) Type(std::string(144, 'a'));  // twelve full lines
    ASSERT_TRUE(ShowsLines(std::string(432, 'a')));
    platform.QueueKey("b");  // begins the thirteenth: a scroll
    Passes(1 + phase);
    MouseTo(clear, 1);
    MouseTo(clear, 1);
    MouseTo(clear, 0);
    Passes(3);
    EXPECT_TRUE(ShowsLines(""));
    EXPECT_EQ(C(notes, "Clear").x, 212);
  }
}

TEST_F(Apps, MonitorRedrawsItsFiguresEverySecond) {
  const int monitor = Open("Monitor", "Monitor");
  ASSERT_GT(monitor, 0);
  auto uptimeShown = [&]() {
    for (int s = 0; s < 60; ++s) {
      const std::string text = "0:00:" + std::string(1, char('0' + s / 10)) + char('0' + s % 10);
      if (ShowsText(monitor, 168, 28, 128, text, kBlack)) return s;
    }
    return -1;
  };
  Passes(250);
  const int first = uptimeShown();
  ASSERT_GE(first, 1);
  EXPECT_TRUE(ShowsText(monitor, 6, 4, 144, "Passes per second", kBlack));
  EXPECT_TRUE(ShowsText(monitor, 168, 4, 128, "100", kBlack));  // 100 passes a virtual second
  EXPECT_TRUE(ShowsText(monitor, 168, 40, 128, "2", kBlack));   // shell and monitor
  EXPECT_TRUE(ShowsText(monitor, 168, 52, 128, "3", kBlack));   // and the shell's About
  Passes(300);
  EXPECT_EQ(uptimeShown(), first + 3);

  Open("Notes", "Notes");
  Passes(200);
  EXPECT_TRUE(ShowsText(monitor, 168, 40, 128, "3", kBlack));
  EXPECT_TRUE(ShowsText(monitor, 168, 52, 128, "4", kBlack));
  const std::string memory = std::to_string(ImageMemoryTotal(system) / 1024) + " KB";
  EXPECT_TRUE(ShowsText(monitor, 168, 64, 128, memory, kBlack));
}

TEST_F(Apps, SketchDrawsWithThePenAndFollowsTheKepletWhenDragged) {
  const int sketch = Open("Sketch", "Sketch");
  ASSERT_GT(sketch, 0);
  const Image& image = ImageOf(sketch);
  // Image points on the canvas, which covers image x 5 to 334 and y 56 to 255.
  auto strokeAcross = [&](std::int32_t y) {
    Stroke(OnScreen(sketch, 40, y), OnScreen(sketch, 300, y));
  };

  strokeAcross(100);  // the pen is up
  EXPECT_EQ(image.GetPixel(150, 100), kWhite);

  ClickControl(sketch, "Pen");
  EXPECT_EQ(C(sketch, "Pen").value, 1);
  strokeAcross(100);
  for (std::int32_t x = 40; x <= 300; x += 20) EXPECT_EQ(image.GetPixel(x, 100), kBlack) << x;

  ClickControl(sketch, "Red");
  Passes(2);
  strokeAcross(150);
  EXPECT_EQ(image.GetPixel(150, 150), kRedInk);

  // A stroke that leaves the canvas draws nothing outside it; one that
  // begins outside and slides onto it draws nothing at all.
  const std::string above = Rows(sketch, 13, 54);
  Stroke(OnScreen(sketch, 100, 120), OnScreen(sketch, 100, 40));
  EXPECT_EQ(image.GetPixel(100, 110), kRedInk);
  Stroke(OnScreen(sketch, 120, 40), OnScreen(sketch, 120, 120));
  EXPECT_EQ(image.GetPixel(120, 110), kWhite);
  EXPECT_EQ(Rows(sketch, 13, 54), above);

  // Dragged by its caption, the Keplet moves and the pen still meets the
  // pointer.
  const std::int32_t x1 = K(sketch).x1;
  const std::int32_t y1 = K(sketch).y1;
  Stroke(OnScreen(sketch, 100, 6), OnScreen(sketch, 120, 26));
  ASSERT_EQ(K(sketch).x1, x1 + 20);
  ASSERT_EQ(K(sketch).y1, y1 + 20);
  ClickControl(sketch, "Blue");
  Passes(2);
  Stroke(OnScreen(sketch, 250, 70), OnScreen(sketch, 250, 230));
  for (std::int32_t y = 80; y <= 220; y += 20) EXPECT_EQ(image.GetPixel(250, y), kBlueInk) << y;

  ClickControl(sketch, "Pen");
  EXPECT_EQ(C(sketch, "Pen").value, 0);
  strokeAcross(200);
  EXPECT_EQ(image.GetPixel(150, 200), kWhite);

  ClickControl(sketch, "Clear");
  Passes(2);
  EXPECT_EQ(image.GetPixel(150, 100), kWhite);
  EXPECT_EQ(image.GetPixel(250, 150), kWhite);
}

// Only a press that began on Sketch's own canvas draws: not a Keplet dragged
// across it, not a press on a Keplet that lies over it, not a press that
// slides onto it from the desktop.
TEST_F(Apps, SketchDrawsOnlyWhileAPressThatBeganOnItsCanvasIsHeld) {
  const int sketch = Open("Sketch", "Sketch");
  const int controls = Open("Controls", "Controls");
  const int monitor = Open("Monitor", "Monitor");
  ASSERT_GT(sketch, 0);
  ASSERT_GT(controls, 0);
  ASSERT_GT(monitor, 0);
  ClickControl(sketch, "Pen");
  ASSERT_EQ(C(sketch, "Pen").value, 1);
  const std::string blank = Rows(sketch, 56, 255);
  auto drag = [&](Point from, Point to) {
    MouseTo(from, 1);
    for (int i = 1; i <= 8; ++i)
      MouseTo({from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8}, 1);
    MouseTo(to, 0);
    Passes(2);
  };

  // Controls by its caption from the shell's side across the canvas, and
  // back; Monitor across its corner.
  const Point controlsCaption = OnScreen(controls, 100, 6);
  drag(controlsCaption, OnScreen(sketch, 200, 150));
  EXPECT_GT(K(controls).x1, K(sketch).x1);
  EXPECT_EQ(Rows(sketch, 56, 255), blank);
  drag(OnScreen(controls, 100, 6), controlsCaption);
  const Point monitorCaption = OnScreen(monitor, 150, 6);
  drag(monitorCaption, OnScreen(sketch, 320, 80));
  EXPECT_EQ(Rows(sketch, 56, 255), blank);

  // A press on Monitor where it lies over the canvas, held and moved.
  ASSERT_EQ(system.keplets.ZOrder()[1], monitor);
  const Point onMonitor = OnScreen(monitor, 150, 90);
  ASSERT_GT(onMonitor.y, K(sketch).y1 + 60);
  drag(onMonitor, {onMonitor.x - 60, onMonitor.y + 40});
  EXPECT_EQ(Rows(sketch, 56, 255), blank);

  // From the desktop onto the canvas with the button held.
  drag({K(sketch).x1 - 30, K(sketch).y1 + 150}, OnScreen(sketch, 100, 150));
  EXPECT_EQ(Rows(sketch, 56, 255), blank);

  // A press on the canvas itself draws, also when Sketch lay beneath.
  drag(OnScreen(sketch, 40, 200), OnScreen(sketch, 140, 200));
  EXPECT_EQ(ImageOf(sketch).GetPixel(90, 200), kBlack);
  EXPECT_EQ(system.keplets.ZOrder()[1], sketch);
}

TEST_F(Apps, ControlsShowsEveryKindAndMovesTheBarsTenStepsASecond) {
  const int controls = Open("Controls", "Controls");
  ASSERT_GT(controls, 0);
  const struct {
    const char* name;
    std::int32_t type;
    std::int32_t enabled;
  } kControls[] = {
      {"Press", kButton, 1},         {"PressOff", kButton, 0},  {"Run", kCheckBox, 1},
      {"RunOff", kCheckBox, 0},      {"Scroll", kScrollBar, 1}, {"ScrollOff", kScrollBar, 0},
      {"Progress", kProgressBar, 1},
  };
  for (const auto& expected : kControls) {
    SCOPED_TRACE(expected.name);
    const Control& c = C(controls, expected.name);
    EXPECT_EQ(c.type, expected.type);
    EXPECT_EQ(c.visible, 1);
    EXPECT_EQ(c.enabled, expected.enabled);
  }
  // No timer: one firing in the pass of a click would take the click's place.
  for (const Timer& timer : system.timers.entries)
    EXPECT_NE(timer.program, system.programs.HighestIndex());

  // Once the kernel has counted the passes of a second (100 here), the
  // progress bar runs from 0 to 100 in a little more than ten seconds,
  // starts again, and the scroll bar's thumb runs the other way.
  Passes(100);
  int wraps = 0;
  int steps = 0;
  std::int32_t last = C(controls, "Progress").value;
  for (int pass = 0; pass < 1100; ++pass) {
    Passes(1);
    const std::int32_t value = C(controls, "Progress").value;
    ASSERT_TRUE(value >= 0 && value <= 100) << value;
    ASSERT_EQ(C(controls, "Scroll").value, 100 - value);
    ASSERT_EQ(C(controls, "ScrollOff").value, 100 - value);
    if (value < last) ++wraps;
    if (value != last) ++steps;
    last = value;
  }
  EXPECT_EQ(wraps, 1);
  EXPECT_NEAR(steps, 110, 2);
  EXPECT_TRUE(ShowsText(controls, 6, 138, 144, "Value: " + std::to_string(last), kBlack));

  EXPECT_TRUE(ShowsText(controls, 6, 114, 144, "Clicks: 0", kBlack));
  EXPECT_TRUE(ShowsText(controls, 6, 126, 144, "Bars: moving", kBlack));
  ClickControl(controls, "Run");
  EXPECT_EQ(C(controls, "Run").value, 0);
  EXPECT_TRUE(ShowsText(controls, 6, 126, 144, "Bars: stopped", kBlack));
  const std::int32_t stopped = C(controls, "Progress").value;
  Passes(100);
  EXPECT_EQ(C(controls, "Progress").value, stopped);

  ClickControl(controls, "Run");
  EXPECT_TRUE(ShowsText(controls, 6, 126, 144, "Bars: moving", kBlack));
  Passes(100);
  EXPECT_NE(C(controls, "Progress").value, stopped);
}

// Every click on Press counts while the bars move, whatever pass it falls in.
TEST_F(Apps, ControlsCountsEveryClickWhileTheBarsMove) {
  const int controls = Open("Controls", "Controls");
  ASSERT_GT(controls, 0);
  Passes(150);
  const std::int32_t before = C(controls, "Progress").value;
  for (int click = 1; click <= 100; ++click) {
    Click(Centre(controls, "Press"));
    Passes(click % 7);  // clicks fall into every pass of the bars' step
  }
  Passes(2);
  EXPECT_TRUE(ShowsText(controls, 6, 114, 144, "Clicks: 100", kBlack));
  EXPECT_NE(C(controls, "Progress").value, before);
}

// About is the shell's own Keplet, so the shell can show it again after OK
// has hidden it: no program can show another program's Keplet.
TEST_F(Apps, AboutShowsTheVersionAndTheUserOkHidesItAndTheShellShowsItAgain) {
  const int about = KepletTitled("About DOS Keplets");
  ASSERT_GT(about, 0);
  EXPECT_EQ(K(about).visible, 0);
  EXPECT_EQ(system.keplets.ZOrder()[2], about);  // above every app opened later
  EXPECT_EQ(Open("About", "About DOS Keplets"), about);
  EXPECT_EQ(K(about).visible, 1);
  EXPECT_TRUE(ShowsText(about, 8, 18, 280, "Version 0.0 build 0011", kBlack));
  EXPECT_TRUE(ShowsText(about, 8, 30, 280, "User: Test User (testuser)", kBlack));
  for (int round = 0; round < 2; ++round) {
    ClickControl(about, "Ok");  // a button of the shell's too
    Passes(2);
    EXPECT_EQ(K(about).visible, 0);
    ClickControl(shell, "About");
    Passes(kShellAnswer);
    EXPECT_EQ(K(about).visible, 1);
  }
  EXPECT_EQ(system.programs.entries.size(), 1u);
  EXPECT_EQ(system.keplets.HighestIndex(), about);
}

// Whole virtual seconds a pass, so that five idle minutes are 300 passes.
class ScreenSaver : public Apps {
 protected:
  ScreenSaver() : Apps(1000) {}

  // The newest screen saver's Keplet once it has started, or 0.
  int WaitForSaver(int after = 0) {
    for (int pass = 0; pass < 320; ++pass) {
      for (int i = system.keplets.HighestIndex(); i > after; --i)
        if (K(i).name.ends_with(".saver") && K(i).visible == 1) return i;
      Passes(1);
    }
    return 0;
  }

  std::string ScreenRows(std::int32_t top, std::int32_t bottom) {
    const Image& screen = *platform.Screen();
    return std::string(reinterpret_cast<const char*>(screen.Row(top)),
                       std::size_t(screen.rowPitch) * std::size_t(bottom - top + 1));
  }
  // Whether the screen shows the desktop's own picture at the point.
  bool ShowsDesktopAt(Point p) {
    return platform.Screen()->GetPixel(p.x, p.y) == ImageOf(0).GetPixel(p.x, p.y);
  }
};

TEST_F(ScreenSaver, StartsAfterFiveIdleMinutesAnimatesAndAClickWakesTheSystem) {
  Passes(290);
  EXPECT_EQ(system.programs.entries.size(), 1u);
  const int saver = WaitForSaver();
  ASSERT_GT(saver, 0);
  EXPECT_EQ(system.programs.entries.back().fileName, "./apps/scrnsvr.kps");
  EXPECT_FALSE(ShowsDesktopAt({700, 100}));

  // Rounds of the animation come 51 passes apart; each changes the picture.
  Passes(60);
  const std::string before = ScreenRows(0, 599);
  Passes(110);
  EXPECT_NE(ScreenRows(0, 599), before);

  Click({700, 100});  // on the desktop, where only the saver lies
  Passes(55);         // the click's handler waits out the loop's pause
  EXPECT_EQ(K(saver).visible, 0);
  EXPECT_EQ(K(shell).visible, 1);
  EXPECT_TRUE(ShowsDesktopAt({700, 100}));
  EXPECT_TRUE(ShowsDesktopAt({799, 599}));
}

TEST_F(ScreenSaver, EveryWakeAddsLittleImageMemory) {
  // The saver is loaded afresh after every idle spell and images are kept
  // for good, so what one load makes stays for the rest of the run.
  int saver = 0;
  std::uint64_t memory = ImageMemoryTotal(system);
  for (int wake = 0; wake < 3; ++wake) {
    saver = WaitForSaver(saver);
    ASSERT_GT(saver, 0) << "wake " << wake;
    Click({600 + 50 * wake, 300});  // a move, so that a new idle spell begins
    Passes(55);
    ASSERT_EQ(K(saver).visible, 0);
    EXPECT_LE(ImageMemoryTotal(system) - memory, 64u * 1024u);
    memory = ImageMemoryTotal(system);
  }
}

// Without a user's app, the click on Run user.kps loads nothing, and the
// kernel's saver is still seen for one.
TEST_F(ScreenSaver, TheShellStillSeesTheKernelsSaverAfterRunUserKpsLoadedNothing) {
  ClickControl(shell, "User");
  Passes(kShellAnswer);
  ASSERT_EQ(system.programs.entries.size(), 1u);
  const int saver = WaitForSaver();
  ASSERT_GT(saver, 0);
  Passes(1);
  EXPECT_EQ(C(shell, "Saver").enabled, 0);
}

TEST_F(ScreenSaver, AClickOnAnotherKepletWakesTheSystemToo) {
  const int saver = WaitForSaver();
  ASSERT_GT(saver, 0);
  Click(OnScreen(shell, 80, 20));  // on the welcome line, not on a button
  Passes(55);
  EXPECT_EQ(K(saver).visible, 0);
  EXPECT_EQ(system.keplets.ZOrder()[1], shell);
  EXPECT_TRUE(ShowsDesktopAt({700, 100}));
}

// The shell follows the kernel's idle count: its Saver button is disabled
// while the saver that the kernel started shows, and a press wakes both.
TEST_F(ScreenSaver, TheShellsSaverButtonWaitsWhileTheKernelsSaverShows) {
  Passes(250);
  EXPECT_EQ(C(shell, "Saver").enabled, 1);
  const int saver = WaitForSaver();
  ASSERT_GT(saver, 0);
  Passes(1);
  EXPECT_EQ(C(shell, "Saver").enabled, 0);
  Click(OnScreen(shell, 80, 20));
  Passes(55);  // the saver's handler waits out its pause
  EXPECT_EQ(K(saver).visible, 0);
  EXPECT_EQ(C(shell, "Saver").enabled, 1);
  // A movement ends the idle spell; the next one starts a saver again.
  platform.SetMouse(300, 300, 0);
  Passes(200);
  EXPECT_EQ(C(shell, "Saver").enabled, 1);
  Passes(250);
  EXPECT_EQ(C(shell, "Saver").enabled, 0);
  EXPECT_EQ(system.programs.entries.size(), 3u);
}

std::string ExampleSource(const std::string& name) {
  return ReadSource(std::string(KEPLETS_SOURCE_DIR "/docs/examples/") + name);
}

// Every example file stands whole in the guide or the README, so that what
// people read is what the build assembles and the tests run.
TEST(DocumentedExamples, EveryFileStandsWholeInTheDocumentation) {
  const std::string guide = ReadSource(KEPLETS_SOURCE_DIR "/docs/kps.md");
  const std::string readme = ReadSource(KEPLETS_SOURCE_DIR "/README.md");
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(KEPLETS_SOURCE_DIR "/docs/examples")) {
    if (entry.path().extension() != ".kasm") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string source = ReadSource(entry.path());
    ASSERT_FALSE(source.empty());
    EXPECT_TRUE(guide.find("```\n" + source + "```") != std::string::npos ||
                readme.find("```kasm\n" + source + "```") != std::string::npos);
    ++files;
  }
  EXPECT_GE(files, 5);
  EXPECT_NE(guide.find("```\n" + ReadSource(KEPLETS_SOURCE_DIR "/apps/hello.kasm") + "```"),
            std::string::npos);
}

// The guide tries its examples with Run user.kps: none may open where the
// shell, which lies above it, hides it. Each runs in a system of its own, in
// this test's folder of apps.
TEST_F(Apps, TheGuidesExamplesOpenClearOfTheShell) {
  const Keplet& shellKeplet = K(shell);
  const Point button = Centre(shell, "User");  // the same shell, at the same place
  int opened = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(KEPLETS_SOURCE_DIR "/docs/examples")) {
    if (entry.path().extension() != ".kasm") continue;
    SCOPED_TRACE(entry.path().filename().string());
    WriteFile("apps/user.kps", Assembled(ReadSource(entry.path()), "user"));
    HeadlessPlatform own;
    own.UseVirtualClock(10);
    System fresh{own};
    StartUp(fresh);
    for (int i = 0; i < 3; ++i) RunPass(fresh);
    const int before = fresh.keplets.HighestIndex();
    for (const std::int32_t buttons : {1, 0}) {
      own.SetMouse(button.x, button.y, buttons);
      RunPass(fresh);
    }
    for (int i = 0; i < 10; ++i) RunPass(fresh);
    for (int i = before + 1; i <= fresh.keplets.HighestIndex(); ++i) {
      EXPECT_FALSE(Overlap(fresh.keplets.At(i), shellKeplet)) << fresh.keplets.At(i).title;
      ++opened;
    }
  }
  EXPECT_GE(opened, 4);  // all but the burst, which opens none
}

// An app from the documentation, run as the shell, clicked at one point.
class DocumentedApp : public ::testing::Test {
 protected:
  void Start(const std::string& source, const std::string& what) {
    platform.UseVirtualClock(10);
    WriteFile("apps/shell.kps", Assembled(source, what));
    StartUp(system);
    for (int i = 0; i < 3; ++i) RunPass(system);
  }
  void ClickAt(std::int32_t x, std::int32_t y) {
    platform.SetMouse(x, y, 1);
    RunPass(system);
    platform.SetMouse(x, y, 0);
    for (int i = 0; i < 4; ++i) RunPass(system);
  }
  std::string Variable(const std::string& name) const {
    std::string scoped = std::to_string(system.programs.entries[0].number) + "." + name;
    return system.variables.GetVariable(scoped);
  }
  // The line drawn at drawing point (x, y) of the first Keplet's image (at
  // (x + 1, y + 13) of the image), in black on white, the old text erased.
  void ExpectDrawn(const std::string& line, std::int32_t x = 0, std::int32_t y = 0,
                   std::int32_t width = 150) const {
    const Keplet& keplet = system.keplets.At(1);
    Image expected;
    InitImage(expected, width, 8, 4, kWhite);
    DrawText(expected, 0, 0, line, kBlack);
    for (std::int32_t row = 0; row < 8; ++row)
      for (std::int32_t col = 0; col < width; ++col)
        ASSERT_EQ(keplet.image->GetPixel(x + 1 + col, y + 13 + row), expected.GetPixel(col, row))
            << line << " at (" << col << ", " << row << ")";
  }
  // The first Keplet's image shows the button as a lone, released, enabled
  // button of that caption.
  void ExpectButton(const Control& c, std::string_view caption) const {
    EXPECT_TRUE(ButtonShown(system.theme, *system.keplets.At(1).image, c, caption));
  }

  ScratchFolder folder;
  HeadlessPlatform platform;
  System system{platform};
};

TEST_F(DocumentedApp, TheFirstAppOfTheReadmeCountsItsClicks) {
  Start(ExampleSource("first.kasm"), "first.kasm");
  ASSERT_EQ(system.keplets.HighestIndex(), 1);
  EXPECT_EQ(system.keplets.At(1).title, "First");
  ASSERT_EQ(system.controls.Count(), 1u);
  const Control& button = system.controls.Number(1);
  EXPECT_EQ(button.text, "Click me");
  ExpectButton(button, "Click me");
  for (int click = 1; click <= 3; ++click) {
    ClickAt(300, 300);
    EXPECT_EQ(button.text, "Clicks: " + std::to_string(click));
    ExpectButton(button, "Clicks: " + std::to_string(click));  // what the README's picture shows
  }
}

TEST_F(DocumentedApp, TheCounterOfTheGuideShowsItsClicks) {
  Start(ExampleSource("counter.kasm"), "counter.kasm");
  ASSERT_EQ(system.keplets.HighestIndex(), 1);
  const Keplet& keplet = system.keplets.At(1);
  EXPECT_EQ(keplet.title, "Counter");
  EXPECT_EQ(Variable("line"), "Count: 0");
  for (int click = 1; click <= 3; ++click) {
    ClickAt(251, 132);  // the middle of the button, as the guide tells
    const std::string line = "Count: " + std::to_string(click);
    EXPECT_EQ(Variable("line"), line);
    ExpectDrawn(line);
  }
}

// 100 passes a virtual second: the ticker shows one more each second.
TEST_F(DocumentedApp, TheTickerCountsTheSecondsByItsTimer) {
  Start(ExampleSource("ticker.kasm"), "ticker.kasm");
  ExpectDrawn("Seconds: 0");
  for (int second = 1; second <= 3; ++second) {
    for (int i = 0; i < 100; ++i) RunPass(system);
    ExpectDrawn("Seconds: " + std::to_string(second));
  }
}

TEST_F(DocumentedApp, TheBurstSetsUpInOneSliceAndThenStepsOneAPass) {
  Start(ExampleSource("burst.kasm"), "burst.kasm");
  EXPECT_EQ(Variable("x"), "11");
  EXPECT_EQ(Variable("y"), "20");
}

// Clicks in every pass of the clicker's loop all count, and the seconds go on
// beside the button, one more each second.
TEST_F(DocumentedApp, TheClickerCountsEveryClickAndTheSeconds) {
  Start(ExampleSource("clicker.kasm"), "clicker.kasm");
  ExpectDrawn("0 s", 98, 14, 57);
  for (int click = 1; click <= 50; ++click) {
    ClickAt(260, 185);  // the button: (10, 10) from (201, 162), 80 x 20
    for (int i = 0; i < click % 7; ++i) RunPass(system);
  }
  EXPECT_EQ(Variable("clicks"), "50");
  EXPECT_EQ(system.controls.Number(2).value, 50);
  const int seconds = std::stoi(Variable("seconds"));
  EXPECT_GE(seconds, 3);
  ExpectDrawn(std::to_string(seconds) + " s", 98, 14, 57);
  for (int i = 0; i < 100; ++i) RunPass(system);
  ExpectDrawn(std::to_string(seconds + 1) + " s", 98, 14, 57);
}

// The quick start's app: one step every 52 slices, one slice a pass.
TEST_F(DocumentedApp, HelloCountsOneStepEveryFiftyTwoPasses) {
  Start(ReadSource(KEPLETS_SOURCE_DIR "/apps/hello.kasm"), "hello.kasm");
  for (int i = 0; i < 52 * 10; ++i) RunPass(system);
  const int count = std::stoi(Variable("count"));
  for (int i = 0; i < 52 * 10; ++i) RunPass(system);
  EXPECT_EQ(std::stoi(Variable("count")), count + 10);
}

}  // namespace
}  // namespace keplets
