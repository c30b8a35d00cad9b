/*
 * Checks the SDL window backend from its plain functions up to a real window. Table-driven tests
 * feed fixed numbers and strings to the placement, pointer and key functions, which need no
 * display. The tests without a display leave the environment without a usable one and read what
 * the platform prints and reports. The window tests share one X server per suite but use a fresh
 * platform per test: they push made-up SDL events, wait until the platform may fetch again, then
 * read the results through PollKey and PollMouse. The last test reads the window's pixels back and
 * compares them with the screen image.
 */
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl_backend.h"

// POSIX leaves it to the program to declare this; posix_spawnp below passes it on so that Xvfb
// inherits the environment.
extern char** environ;

// The session bus library keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace keplets {
namespace {

// Keeps the tests on SDL's software path: a GL driver loaded and unloaded
// inside the process leaves memory the leak checker can no longer trace.
void AvoidGlDrivers() {
  // The final 0 means "do not overwrite": a value already set by whoever runs the tests stands.
  // Call this before SDL creates a window, and note that nothing restores the two variables
  // afterwards.
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}

// --- Picture placement and the mouse ---------------------------------------

struct FitCase {
  const char* what;
  std::int32_t areaWidth, areaHeight, pictureWidth, pictureHeight;
  PictureRect expected;
};

// From one times up, the scale is the largest whole multiple that fits both ways: 1920 x 700 holds
// 640 x 480 three times across but once down, so once, at x = (1920 - 640) / 2 = 640 and y = (700
// - 480) / 2 = 110. Below that the tighter side decides: 1280 x 1024 in a height of 800 becomes
// 1280 * 800 / 1024 = 1000 wide. The sliver's height would be 3/4 of a pixel and is held at 1.
TEST(FitPicture, ScalesByWholeMultiplesOrDownToFitCentred) {
  const FitCase cases[] = {
      {"same size", 800, 600, 800, 600, {0, 0, 800, 600}},
      {"twice", 1600, 1200, 800, 600, {0, 0, 1600, 1200}},
      {"twice with bars all round", 1700, 1300, 800, 600, {50, 50, 1600, 1200}},
      {"wide window: bars left and right", 1000, 600, 800, 600, {100, 0, 800, 600}},
      {"tall window limits the multiple", 1920, 700, 640, 480, {640, 110, 640, 480}},
      {"smaller, same aspect", 400, 300, 800, 600, {0, 0, 400, 300}},
      {"narrow and small: width limits", 400, 600, 800, 600, {0, 150, 400, 300}},
      {"short and small: height limits", 800, 300, 800, 600, {200, 0, 400, 300}},
      {"1280 x 1024 in a 1280 x 800 window", 1280, 800, 1280, 1024, {140, 0, 1000, 800}},
      {"a sliver stays one pixel", 1, 1000, 800, 600, {0, 499, 1, 1}},
      {"minimised window", 0, 0, 800, 600, {0, 0, 0, 0}},
      {"no picture", 800, 600, 0, 0, {0, 0, 0, 0}},
  };
  for (const FitCase& c : cases) {
    const PictureRect r = FitPicture(c.areaWidth, c.areaHeight, c.pictureWidth, c.pictureHeight);
    EXPECT_EQ(r.x, c.expected.x) << c.what;
    EXPECT_EQ(r.y, c.expected.y) << c.what;
    EXPECT_EQ(r.width, c.expected.width) << c.what;
    EXPECT_EQ(r.height, c.expected.height) << c.what;
  }
}

// The pointer is in window coordinates; it matters just where the picture is larger than the
// window.
struct PlaceCase {
  const char* what;
  std::int32_t areaWidth, areaHeight, pictureWidth, pictureHeight, pointerX, pointerY;
  PictureRect expected;
};

// Three quarters of 800 x 600 is 600 x 450, so a window 400 high lacks 50 rows. The pointer's
// place along the window sets how much of that is cut off at the top: at y = 200 of 0 to 399 it is
// 50 * 200 / 399 = 25, hence -25. Each direction is decided by itself: 500 x 700 slides across but
// is centred down at (700 - 450) / 2 = 125. A window one pixel wide gives the pointer no distance
// to travel, so the offset must come out as 0 there.
TEST(PlacePicture, FitsDownToThreeQuartersAndSlidesWithThePointerBelow) {
  const PlaceCase cases[] = {
      {"fits at one times", 800, 600, 800, 600, 5, 5, {0, 0, 800, 600}},
      {"twice", 1700, 1300, 800, 600, 0, 0, {50, 50, 1600, 1200}},
      {"exactly three quarters", 600, 450, 800, 600, 0, 0, {0, 0, 600, 450}},
      {"four fifths, centred", 640, 500, 800, 600, 0, 0, {0, 10, 640, 480}},
      {"600 x 400: too short, top at the pointer's top",
       600,
       400,
       800,
       600,
       10,
       0,
       {0, 0, 600, 450}},
      {"600 x 400: bottom at the pointer's bottom",
       600,
       400,
       800,
       600,
       10,
       399,
       {0, -50, 600, 450}},
      {"600 x 400: halfway", 600, 400, 800, 600, 10, 200, {0, -25, 600, 450}},
      {"pointer beyond the window counts as at its edge",
       600,
       400,
       800,
       600,
       10,
       5000,
       {0, -50, 600, 450}},
      {"1280 x 1024 in 800 x 600, pointer in the middle",
       800,
       600,
       1280,
       1024,
       400,
       300,
       {-80, -84, 960, 768}},
      {"too narrow, tall enough: centred down, sliding across",
       500,
       700,
       800,
       600,
       499,
       0,
       {-100, 125, 600, 450}},
      {"a window one pixel wide", 1, 1, 800, 600, 0, 0, {0, 0, 600, 450}},
  };
  for (const PlaceCase& c : cases) {
    const PictureRect r = PlacePicture(c.areaWidth, c.areaHeight, c.pictureWidth, c.pictureHeight,
                                       c.pointerX, c.pointerY);
    EXPECT_EQ(r.x, c.expected.x) << c.what;
    EXPECT_EQ(r.y, c.expected.y) << c.what;
    EXPECT_EQ(r.width, c.expected.width) << c.what;
    EXPECT_EQ(r.height, c.expected.height) << c.what;
  }
}

// Wherever the pointer is in a window too small for three quarters, it lies
// over the screen pixel it points at, and the window's corners reach the
// screen's corners.
TEST(PlacePicture, ThePointerReachesEveryCornerOfASlidingPicture) {
  // Three quarters of 1024 x 768 is 768 x 576, and these windows are smaller than that in both
  // directions, so the picture slides both ways.
  for (const auto& [w, h] : {std::pair{600, 400}, {300, 200}, {700, 570}, {123, 457}}) {
    const PictureRect first = PlacePicture(w, h, 1024, 768, 0, 0);
    EXPECT_EQ(WindowToScreen(first, 1024, 768, 0, 0), (ScreenPoint{0, 0})) << w << "x" << h;
    const PictureRect last = PlacePicture(w, h, 1024, 768, w - 1, h - 1);
    const ScreenPoint corner = WindowToScreen(last, 1024, 768, w - 1, h - 1);
    // The last pixel may be missed by one through rounding down: the window's last column lies
    // over picture column 767, and 767 * 1024 / 768 = 1022.67 gives 1022. Likewise 575 * 768 / 576
    // gives row 766.
    EXPECT_GE(corner.x, 1022) << w << "x" << h;
    EXPECT_GE(corner.y, 766) << w << "x" << h;
    EXPECT_LE(corner.x, 1023) << w << "x" << h;
    EXPECT_LE(corner.y, 767) << w << "x" << h;
  }
}

// The picture is where the screen is drawn in the window, as the placement functions return it;
// its ratio to the 800 x 600 screen is the scale to undo.
struct MapCase {
  const char* what;
  PictureRect picture;
  std::int32_t windowX, windowY;
  ScreenPoint expected;
};

// The mapping takes off the picture's corner, scales back and rounds down, not towards zero. That
// matters just left of the picture: (49 - 50) * 800 / 1600 = -0.5 must become -1, or a point in
// the bar would count as screen column 0. Points outside are not clamped, so callers can get
// negative coordinates or ones past the last pixel.
TEST(WindowToScreen, MapsWindowPointsToScreenPixels) {
  const PictureRect unscaled{0, 0, 800, 600};
  const PictureRect doubled{50, 50, 1600, 1200};
  const PictureRect halved{0, 150, 400, 300};
  const MapCase cases[] = {
      {"unscaled", unscaled, 123, 456, {123, 456}},
      {"doubled, first pixel", doubled, 50, 50, {0, 0}},
      {"doubled, second half of a pixel", doubled, 51, 51, {0, 0}},
      {"doubled, last pixel", doubled, 1649, 1249, {799, 599}},
      {"doubled, in the bar left of the picture", doubled, 49, 0, {-1, -25}},
      {"doubled, beyond the picture", doubled, 1650, 1250, {800, 600}},
      {"halved", halved, 399, 449, {798, 598}},
      {"halved, above the picture", halved, 0, 0, {0, -300}},
      {"outside the window on the left", unscaled, -5, 10, {-5, 10}},
  };
  for (const MapCase& c : cases) {
    EXPECT_EQ(WindowToScreen(c.picture, 800, 600, c.windowX, c.windowY), c.expected) << c.what;
  }
}

// --- Keys ------------------------------------------------------------------

std::string Extended(int scanCode) { return std::string{char(0xFF), char(scanCode)}; }

// An empty expected text means that the key going down yields no key by itself.
struct KeyCase {
  SDL_Keycode keycode;
  std::uint16_t modifiers;
  std::string expected;
};

// Extended keys are two bytes, 0xFF and a code. The codes run on from F1 = 59 to F10 = 68 but jump
// to 133 for F11, so F11 and F12 can't be had by adding to F1. Control changes nothing for F4: it
// gives the same 62 as the plain key would.
TEST(KeyTextForKeyDown, ControlFunctionAndMovementKeys) {
  const KeyCase cases[] = {
      {SDLK_RETURN, KMOD_NONE, "\r"},
      {SDLK_KP_ENTER, KMOD_NUM, "\r"},
      {SDLK_BACKSPACE, KMOD_NONE, "\b"},
      {SDLK_TAB, KMOD_SHIFT, "\t"},
      {SDLK_ESCAPE, KMOD_NONE, "\x1b"},
      {SDLK_F1, KMOD_NONE, Extended(59)},
      {SDLK_F3, KMOD_NONE, Extended(61)},
      {SDLK_F4, KMOD_CTRL, Extended(62)},
      {SDLK_F10, KMOD_NONE, Extended(68)},
      {SDLK_F11, KMOD_NONE, Extended(133)},
      {SDLK_F12, KMOD_NONE, Extended(134)},
      {SDLK_UP, KMOD_NONE, Extended(72)},
      {SDLK_DOWN, KMOD_NONE, Extended(80)},
      {SDLK_LEFT, KMOD_NONE, Extended(75)},
      {SDLK_RIGHT, KMOD_NONE, Extended(77)},
      {SDLK_HOME, KMOD_NONE, Extended(71)},
      {SDLK_END, KMOD_NONE, Extended(79)},
      {SDLK_PAGEUP, KMOD_NONE, Extended(73)},
      {SDLK_PAGEDOWN, KMOD_NONE, Extended(81)},
      {SDLK_INSERT, KMOD_NONE, Extended(82)},
      {SDLK_DELETE, KMOD_NONE, Extended(83)},
      // The keypad moves while Num Lock is off and types digits (as text) while on.
      {SDLK_KP_8, KMOD_NONE, Extended(72)},
      {SDLK_KP_PERIOD, KMOD_NONE, Extended(83)},
      {SDLK_KP_8, KMOD_NUM, ""},
      // Keys that type text arrive as text input only.
      {SDLK_a, KMOD_NONE, ""},
      {SDLK_ASTERISK, KMOD_SHIFT, ""},
      {SDLK_SPACE, KMOD_NONE, ""},
      {SDLK_LSHIFT, KMOD_SHIFT, ""},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(KeyTextForKeyDown(c.keycode, c.modifiers), c.expected)
        << SDL_GetKeyName(c.keycode) << " modifiers " << c.modifiers;
  }
}

// Each expected string is one key; an empty list means the whole input is dropped.
struct TextCase {
  const char* what;
  std::string utf8;
  std::vector<std::string> expected;
};

// Some characters have a code page 437 byte and must still be dropped. The left arrow and the note
// sit at 0x1B and 0x0D, which would act as Escape and Return, and the no-break space sits at 0xFF,
// the first byte of an extended key. The overlong C0 AA would decode to 0x2A, an asterisk, if its
// form were not checked. In the malformed case C3 wants a continuation byte, and z is not one, so
// C3 goes and z stays. That literal is split because "\xFFb" would be read as a single hex escape.
TEST(KeysFromTextInput, OneCodePage437BytePerCharacter) {
  const TextCase cases[] = {
      {"ASCII letter", "a", {"a"}},
      {"asterisk", "*", {"*"}},
      {"several characters", "Hi!", {"H", "i", "!"}},
      {"e acute", "\xC3\xA9", {"\x82"}},
      {"full block", "\xE2\x96\x88", {"\xDB"}},
      {"beta", "\xC3\x9F", {"\xE1"}},
      {"missing from the code page", "\xE2\x82\xAC", {}},
      {"four-byte character", "\xF0\x9F\x98\x80", {}},
      {"control symbols never act as keys", "\xE2\x86\x90\xE2\x99\xAA", {}},
      {"no-break space would look like an extended key", "\xC2\xA0", {}},
      {"malformed bytes dropped, neighbours kept",
       "a\xC3z\xFF"
       "b",
       {"a", "z", "b"}},
      {"overlong form", "\xC0\xAA", {}},
      {"surrogate", "\xED\xA0\x80", {}},
      {"truncated at the end", "x\xE2\x96", {"x"}},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(KeysFromTextInput(c.utf8), c.expected) << c.what;
  }
}

// --- Without a display ------------------------------------------------------

// Sets environment variables for the lifetime of the object.
class ScopedEnvironment {
 public:
  // A null value removes the variable. The old value is copied into a string before the change,
  // since setenv may invalidate the pointer getenv returned; nullopt records "was not set", which
  // differs from set but empty.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // Undone backwards, so that a name set twice ends at its first value: with A, then B, then C,
    // the saved values are A and B, and restoring B before A leaves A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SdlPlatformWithoutDisplay, NoModeAndSaysWhy) {
  // Declared before the platform, so it is destroyed after it, and the platform lives its whole
  // life under the changed variables.
  ScopedEnvironment environment;
  environment.Set("SDL_VIDEODRIVER", "x11");
  environment.Set("DISPLAY", ":32767");
  AvoidGlDrivers();
  SdlPlatform platform;
  ::testing::internal::CaptureStderr();
  platform.SetScreenMode(800, 600, 32, 2, 1);
  platform.SetScreenMode(800, 600, 16, 2, 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(platform.ScreenBuffer(), nullptr);
  EXPECT_EQ(platform.GetScreenInfo().depth, 0);
  // Searching backwards from position 0 can match only there, so this tests that the output starts
  // with the text.
  EXPECT_EQ(said.rfind("keplets: cannot open a display: ", 0), 0u) << said;
  // The same reason twice is said once.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  // Without a window there is no mouse.
  const MouseState mouse = platform.PollMouse();
  EXPECT_FALSE(mouse.ok);
  EXPECT_EQ(mouse.x, -1);
  EXPECT_EQ(mouse.buttons, -1);
  EXPECT_EQ(platform.PollKey(), "");
}

// With no driver named, SDL picks one itself, and the platform must report failure rather than
// draw where nobody can see it.
TEST(SdlPlatformWithoutDisplay, NeverSettlesForAnInvisibleWindow) {
  std::error_code error;
  // Where this directory exists, SDL may be able to draw straight to the console without X or
  // Wayland, and the failure expected below might not come. The error_code overload returns false
  // instead of throwing when the check itself fails.
  if (std::filesystem::exists("/dev/dri", error)) {
    GTEST_SKIP() << "this machine could show a picture on its console";
  }
  ScopedEnvironment environment;
  environment.Set("SDL_VIDEODRIVER", nullptr);
  environment.Set("DISPLAY", nullptr);
  environment.Set("WAYLAND_DISPLAY", nullptr);
  AvoidGlDrivers();
  SdlPlatform platform;
  ::testing::internal::CaptureStderr();
  platform.SetScreenMode(800, 600, 32, 2, 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(platform.ScreenBuffer(), nullptr);
  EXPECT_NE(
      said.find("keplets: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set): "),
      std::string::npos)
      << said;
}

// --- In a window ------------------------------------------------------------

// A display to open windows on: the one in DISPLAY, or an Xvfb of our own.
class SdlWindowTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. Every early return leaves DISPLAY without a usable value
  // or already set by the user; SetUp looks at the variable again and skips the test in the first
  // case, so a machine without Xvfb does not fail.
  static void SetUpTestSuite() {
    AvoidGlDrivers();
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') return;
    int fds[2];
    // Both ends start as close-on-exec, so the server does not inherit the reading end; the next
    // call lifts the flag from the writing end, which must survive under the same number.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    fcntl(fds[1], F_SETFD, 0);  // the server writes its display number here
    const std::string fd = std::to_string(fds[1]);
    // With -displayfd the server picks a free display number and writes it, followed by a newline,
    // to the given descriptor, so test runs side by side do not collide.
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          "1280x1024x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of -1. The cast only satisfies its signature,
    // which lacks a const for the strings.
    const int spawned =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the writing end. Otherwise a server that dies early would
    // not show as end of file, and the read below would sit out the full timeout.
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      return;
    }
    // Stored before the wait, because StopServer finds the process through it if no number
    // arrives.
    server_ = pid;
    std::string number;
    // Each byte may take up to ten seconds. The loop ends at the newline, on a timeout, on an
    // error or at end of file.
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // The last byte must be the newline: "12" followed by end of file leaves c at '2', and a
    // number cut short could name another display.
    if (number.empty() || c != '\n') {
      StopServer();
      return;
    }
    displayName_ = ":" + number;
    setenv("DISPLAY", displayName_.c_str(), 1);
    setDisplay_ = true;
  }

  static void TearDownTestSuite() {
    // Only a DISPLAY that SetUpTestSuite set itself is removed; one that came from outside stays.
    if (setDisplay_) unsetenv("DISPLAY");
    setDisplay_ = false;
    StopServer();
  }

  static void StopServer() {
    // A pid of 0 would make kill signal the whole process group. Setting server_ to 0 after
    // waitpid has reaped the child makes a second call do nothing.
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = 0;
  }

  // Every test starts from an open 800 x 600 window at one times, so window coordinates equal
  // screen pixels until a test resizes it. GTEST_SKIP here also keeps the test body from running.
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display and no Xvfb";
    platform_.SetScreenMode(800, 600, 32, 2, 1);
    if (platform_.ScreenBuffer() == nullptr) GTEST_SKIP() << "the display refused a window";
    // Move the pointer off the window and let the window's own arrival
    // events pass, so that only the events a test pushes remain.
    SDL_WarpMouseGlobal(0, 0);
    // Ten rounds of at least 10 ms give late events time to come in; each round reads keys until
    // none is left and discards them.
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!platform_.PollKey().empty()) {
      }
    }
  }

  // Events are fetched at most once a millisecond; let the next poll fetch.
  static void LetEventsThrough() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

  // As in a pass of the main loop: the previous pass's key read fetched the
  // events, then the mouse is polled.
  MouseState MouseAfterEvents() {
    // Expects no key to be waiting: a test must drain its keys before it calls this, or the check
    // fails and a key is lost.
    LetEventsThrough();
    EXPECT_EQ(platform_.PollKey(), "");
    return platform_.PollMouse();
  }

  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on error. The assertion leaves just this helper; the calling test goes on.
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  static void PushKeyDown(SDL_Keycode keycode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = keycode;
    Push(event);
  }

  static void PushText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event holds a fixed array, so longer text would be cut, possibly inside a character.
    SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    Push(event);
  }

  static void PushButton(Uint32 type, Uint8 button, Sint32 x, Sint32 y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    Push(event);
  }

  // Waits once, then reads until the first empty answer, which is why an empty string can't stand
  // for a key.
  std::vector<std::string> DrainKeys() {
    LetEventsThrough();
    std::vector<std::string> keys;
    for (std::string key = platform_.PollKey(); !key.empty(); key = platform_.PollKey()) {
      keys.push_back(key);
    }
    return keys;
  }

  SdlPlatform platform_;

  // Static because the suite's set-up runs before any fixture object exists, and all its tests
  // share the one server.
  static inline pid_t server_ = 0;
  static inline std::string displayName_;
  static inline bool setDisplay_ = false;
};

TEST_F(SdlWindowTest, WindowFollowsTheModeAndTextModeClosesIt) {
  SDL_Window* window = platform_.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "DOS Keplets");
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);

  platform_.SetScreenMode(1024, 768, 32, 2, 1);
  ASSERT_NE(platform_.ScreenBuffer(), nullptr);
  EXPECT_EQ(platform_.Window(), window) << "a mode change keeps the window";
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);

  platform_.SetScreenMode(800, 600, 16, 2, 0);
  EXPECT_EQ(platform_.GetScreenInfo().depth, 16);

  // This destroys the window, so the local pointer must not be used from here on.
  platform_.TextMode();
  EXPECT_EQ(platform_.Window(), nullptr);
  EXPECT_FALSE(platform_.PollMouse().ok);
}

TEST_F(SdlWindowTest, KeysArriveOnceEachInOrder) {
  PushKeyDown(SDLK_F3);
  // A letter goes down and types its text: only the text becomes a key.
  PushKeyDown(SDLK_a);
  PushText("a");
  PushText("\xC3\xA9*");
  PushKeyDown(SDLK_RETURN);
  // Five keys from five events, though not one for one: the letter's key down gives none, and the
  // second text gives two.
  const std::vector<std::string> expected = {Extended(61), "a", "\x82", "*", "\r"};
  EXPECT_EQ(DrainKeys(), expected);
}

TEST_F(SdlWindowTest, ClosingTheWindowTypesEscape) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EXPECT_EQ(DrainKeys(), std::vector<std::string>{"\x1b"});
}

TEST_F(SdlWindowTest, MouseButtonsPositionAndWheel) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 10;
  motion.motion.y = 20;
  Push(motion);
  MouseState mouse = MouseAfterEvents();
  EXPECT_TRUE(mouse.ok);
  EXPECT_EQ(mouse.x, 10);
  EXPECT_EQ(mouse.y, 20);
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(mouse.wheel, 0);

  // A click that goes down and up between two polls still shows, once.
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40);
  mouse = MouseAfterEvents();
  // The value is a sum of bits, 1 for left and 2 for right. The press and the release are queued
  // as separate changes, so this poll reports the press and the next one the release.
  EXPECT_EQ(mouse.buttons, 1);
  EXPECT_EQ(mouse.x, 30);
  EXPECT_EQ(mouse.y, 40);
  EXPECT_EQ(MouseAfterEvents().buttons, 0);

  // Two clicks between two polls read as two, each where it happened; the
  // pointer then stands where it went last.
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 50, 60);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 50, 60);
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 70, 80);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 70, 80);
  motion.motion.x = 90;
  motion.motion.y = 95;
  Push(motion);
  // Five events are fetched together here. The polls then hand out one button change at a time,
  // each with its own position, and report the final 90, 95 once no change is left.
  mouse = MouseAfterEvents();
  EXPECT_EQ(mouse.buttons, 1);
  EXPECT_EQ(mouse.x, 50);
  EXPECT_EQ(mouse.y, 60);
  // Polled directly, with no wait, because the remaining changes are already queued inside the
  // platform.
  EXPECT_EQ(platform_.PollMouse().buttons, 0);
  mouse = platform_.PollMouse();
  EXPECT_EQ(mouse.buttons, 1);
  EXPECT_EQ(mouse.x, 70);
  EXPECT_EQ(mouse.y, 80);
  EXPECT_EQ(platform_.PollMouse().buttons, 0);
  mouse = platform_.PollMouse();
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(mouse.x, 90);
  EXPECT_EQ(mouse.y, 95);

  // A held right button stays down; the middle one is not reported.
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 30, 40);
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 30, 40);
  EXPECT_EQ(MouseAfterEvents().buttons, 2);
  EXPECT_EQ(MouseAfterEvents().buttons, 2);

  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 3;
  Push(wheel);
  // A flipped event carries the opposite sign, so this 1 counts as -1 and the sum is 3 - 1 = 2.
  wheel.wheel.y = 1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Push(wheel);
  EXPECT_EQ(MouseAfterEvents().wheel, 2) << "counts add up, flipped ones turned back";
}

TEST_F(SdlWindowTest, PointerFollowsThePictureWhenTheWindowIsResized) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 200;
  motion.motion.y = 150;
  Push(motion);
  MouseState mouse = MouseAfterEvents();
  EXPECT_EQ(mouse.x, 200);
  EXPECT_EQ(mouse.y, 150);

  // Half the size: the same window point now lies over screen pixel (400, 300).
  SDL_SetWindowSize(platform_.Window(), 400, 300);
  // No motion is pushed, so the position must be worked out anew from the remembered window point.
  // FitPicture halves the picture, giving 200 * 800 / 400 = 400. PlacePicture would keep it at 600
  // x 450, placed at -100, -75, giving (200 + 100) * 800 / 600 = 400 as well.
  mouse = MouseAfterEvents();
  EXPECT_EQ(mouse.x, 400);
  EXPECT_EQ(mouse.y, 300);
}

// The window's picture, kept up to date from the rows written since the last
// one, against the screen itself, through random drawing on the screen.
TEST_F(SdlWindowTest, PictureFromTheWrittenRowsEqualsTheScreen) {
  SDL_Renderer* renderer = SDL_GetRenderer(platform_.Window());
  ASSERT_NE(renderer, nullptr);
  std::mt19937 random(7);
  // Gives -n/4 up to n - 1 - n/4, for 900 that is -225 to 674, so that some drawing starts off the
  // screen and has to be clipped.
  const auto pick = [&](int n) { return int(random() % std::uint32_t(n)) - n / 4; };
  std::vector<std::uint32_t> shown(800 * 600);
  for (int round = 0; round < 25; ++round) {
    for (int i = 0; i < 3; ++i) {
      const Colour colour = 0xFF000000u | std::uint32_t(random());
      if (random() % 2 == 0)
        platform_.DrawLine(nullptr, pick(900), pick(700), pick(900), pick(700), colour,
                           Shape(random() % 3));
      else
        platform_.DrawText(nullptr, pick(900), pick(700), "rows", colour);
    }
    // The picture goes out at a key read once the picture interval has
    // passed, which a busy machine stretches: wait for it, up to a limit.
    const Image& screen = *platform_.Screen();
    // Not empty at the start, so that the loop runs at least once; an empty string means that the
    // pictures agree.
    std::string mismatch = "no picture";
    for (int attempt = 0; attempt < 100 && !mismatch.empty(); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      platform_.PollKey();
      // Reads back what the renderer holds, 800 * 4 bytes a row. The top byte of this format is
      // unused, hence the 0xFFFFFF mask in the comparison.
      ASSERT_EQ(
          SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), 800 * 4), 0)
          << SDL_GetError();
      mismatch.clear();
      for (std::int32_t y = 0; y < 600 && mismatch.empty(); ++y)
        for (std::int32_t x = 0; x < 800 && mismatch.empty(); ++x)
          if ((shown[std::size_t(y) * 800 + std::size_t(x)] ^ screen.GetPixel(x, y)) & 0xFFFFFF)
            mismatch = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
    // After 100 tries, at least two seconds, this still holds the first differing pixel of the
    // last try.
    ASSERT_EQ(mismatch, "") << "round " << round << ": the window differs from the screen at";
  }
}

}  // namespace
}  // namespace keplets
