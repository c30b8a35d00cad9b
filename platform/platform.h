// The one door to the machine: the screen, images, drawing, BMP files, mouse,
// keys, clocks, chance, the text console and files all pass through a
// Platform. The pixel rules live here, shared by the backends; a backend only
// shows the screen buffer, gathers input and tells the time.
//
//   ScreenMode, MouseState, ProcessExit   what the operations below exchange
//   Platform: screen and images           SetScreenMode ... SaveScreenBitmap
//             input, time and chance      PollMouse ... BeginPass, UseShortcuts
//             files                       ReadFile
//             the session                 RecordSession ... PlaySession
//             text console and process    TextMode ... QueueKey
//             for backends                OpenDisplay ... ReadMouse ... RegionWritten
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "base/files.h"  // the files: ReadFileBytes, AppendTextLine, ReplaceFile
#include "platform/console.h"
#include "platform/image.h"
#include "platform/region.h"
#include "platform/session.h"
#include "platform/shortcuts.h"

namespace keplets {

// A graphics mode: what GetScreenInfo tells of the one in force, and what the
// headless backend can be limited to.
struct ScreenMode {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t depth = 0;  // bits per pixel; 0 while no graphics mode is in force
  bool operator==(const ScreenMode&) const = default;
};

struct MouseState {
  std::int32_t x = -1;
  std::int32_t y = -1;
  std::int32_t wheel = -1;
  std::int32_t buttons = -1;  // bit 0 left, bit 1 right
  bool ok = false;
};

// Thrown by ExitProgram and caught by the tools' main functions, so that the
// process ends with its exit status after everything on the stack has been
// unwound (and so that tests can watch a panic end a run).
struct ProcessExit {
  int code = 0;
};

class Platform {
 public:
  static constexpr std::size_t kKeyQueueLimit = 256;

  Platform();
  virtual ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // --- Screen and images -------------------------------------------------
  void SetScreenMode(std::int32_t width, std::int32_t height, std::int32_t depth,
                     std::int32_t pages, std::int32_t modeFlag);
  ScreenMode GetScreenInfo() const;
  // The screen's pixels, or null when no graphics mode is in force.
  const std::uint8_t* ScreenBuffer() const;
  Image* Screen() { return hasScreen_ ? &screen_ : nullptr; }
  void LockScreen();
  // Lines -1 stand for the screen's first and last. While the written-rows
  // shortcut is on, the rows that drawing wrote stand in for the lines named.
  void UnlockScreen(std::int32_t firstLine, std::int32_t lastLine);

  // Null when no graphics mode is in force, a size is 0 or less, or memory
  // runs out.
  std::unique_ptr<Image> CreateImage(std::int32_t width, std::int32_t height, Colour fill);
  // A null target means the screen.
  void PutImage(Image* target, double x, double y, const Image* image);
  // Of the same copy, only the part `area` of the image (in its own pixels).
  void PutImageArea(Image* target, double x, double y, const Image* image, const PixelRect& area);
  void DrawLine(Image* target, double x1, double y1, double x2, double y2, Colour colour,
                Shape shape);
  void DrawText(Image* target, double x, double y, std::string_view text, Colour colour);
  bool LoadBitmap(const std::string& path, Image* target);
  bool SaveScreenBitmap(const std::string& path);
  // How many screenshots SaveScreenBitmap has written, so that a backend can
  // tell a new one without looking at the file.
  std::uint64_t ScreenshotsSaved() const { return screenshotsSaved_; }

  // --- Input, time and chance -------------------------------------------
  // Each reading is the backend's, or the session's while one plays back,
  // and goes into the session while one is recorded.
  MouseState PollMouse();
  std::string PollKey();
  // A millisecond clock, in seconds.
  double ClockSeconds();
  std::string TimeOfDayText();
  void SeedRandom();
  double RandomUniform();
  // Makes SeedRandom use this seed instead of the clock (keplets-run --seed).
  void FixSeed(std::uint64_t seed) { fixedSeed_ = seed; }

  // Called by start-up before anything else: a fresh system runs from here.
  void BeginSystem();
  // Called by the main loop at the start of every pass.
  void BeginPass();

  // The flags read here (the written rows); a System hands in its own, and
  // gives them back as it ends unless a newer System has handed in its own.
  void UseShortcuts(const Shortcuts* shortcuts);
  void ReleaseShortcuts(const Shortcuts* shortcuts);
  const Shortcuts& ShortcutsInUse() const { return *shortcuts_; }

  // --- Files ---------------------------------------------------------------
  // A whole file as the system reads it (the programs, the wallpaper):
  // nothing when it cannot be read.
  std::optional<std::string> ReadFile(const std::string& path);

  // --- The session ---------------------------------------------------------
  // From now on every reading goes into the session, in memory.
  void RecordSession() {
    recorder_.Start();
    session_ = true;
  }
  const SessionRecorder& Recorder() const { return recorder_; }
  // From now on the readings come from this system's session (which must
  // outlive the platform), never from the machine.
  void PlaySession(const SystemSession& session);
  const SessionPlayer* Player() const { return player_.get(); }

  // --- Text console and process ------------------------------------------
  void TextMode();
  void SetTextColour(int foreground, int background);  // -1 leaves one unchanged
  void ClearText();
  void PrintText(std::string_view text, bool lineEnd);
  [[noreturn]] void ExitProgram(int code);
  Console& TextConsole() { return console_; }

  // Queues a key of one byte, or 255 and a scan code; the oldest goes when full.
  void QueueKey(std::string key);
  std::size_t PendingKeys() const { return keys_.size(); }

 protected:
  // Whether the display can show this mode; the window backend opens or
  // resizes its window here.
  virtual bool OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth) = 0;
  virtual void CloseDisplay() = 0;
  // The outermost UnlockScreen has closed: every change may be shown now.
  virtual void ScreenChanged() = 0;
  // Moves pending input into the key queue and the mouse state.
  virtual void PumpEvents() {}
  // The machine's own readings, which the operations above pass on.
  virtual MouseState ReadMouse() = 0;
  // Whole milliseconds (as a double, so that a virtual clock of any size
  // keeps growing).
  virtual double ReadClockMs() = 0;
  virtual std::string ReadTimeOfDay() = 0;
  // A pass begins (after the session has seen it).
  virtual void PassBegins() {}

  const Image& ScreenImage() const { return screen_; }

  // A backend that copies the screen's picture somewhere asks for the rows
  // written on the screen to be kept for it; the others keep nothing.
  void KeepWrittenRows() { keepWrittenRows_ = true; }
  // The rows written on the screen since the backend last forgot them, as
  // rectangles the screen's width.
  const Region& RegionWritten() const { return written_; }
  void ForgetWrittenRows() { written_.Clear(); }

 private:
  // Runs a drawing operation on the target image, or on the screen when
  // there is none.
  template <typename Draw>
  void DrawOn(Image* target, Draw draw);
  void NoteScreenRows(std::int64_t first, std::int64_t end);

  Image screen_;
  bool hasScreen_ = false;
  int lockDepth_ = 0;
  std::uint64_t screenshotsSaved_ = 0;
  const Shortcuts* shortcuts_;
  bool keepWrittenRows_ = false;
  Region written_;
  std::deque<std::string> keys_;
  std::mt19937_64 random_;
  std::optional<std::uint64_t> fixedSeed_;
  Console console_;
  SessionRecorder recorder_;
  std::unique_ptr<SessionPlayer> player_;
  // Whether a session was ever recorded or played: without one, a reading
  // takes a single branch to the machine.
  bool session_ = false;
};

}  // namespace keplets
