// The window backend: the screen buffer shown in a window, the keyboard and the
// mouse read from its events, and the real clocks. The main loop never waits
// on it: the picture goes out at most about 60 times a second, never on
// vertical sync, and events are fetched at most once a millisecond.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/window_input.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace keplets {

// The key text of a key going down, for the keys that type no text: Enter,
// Backspace, Tab and Escape as one byte; function and movement keys as 255 and
// the PC scan code (the keypad's movement keys too while Num Lock is off).
// Empty for every other key, whose character arrives as text input.
std::string KeyTextForKeyDown(std::int32_t keycode, std::uint16_t modifiers);

class SdlPlatform : public Platform {
 public:
  SdlPlatform();
  ~SdlPlatform() override;

  MouseState PollMouse() override;
  double ClockSeconds() override;
  std::string TimeOfDayText() override;
  void BeginPass() override;

  // The window's own handles, for tests; null while no window is open.
  SDL_Window* Window() const { return window_; }

 protected:
  bool OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth) override;
  void CloseDisplay() override;
  void ScreenChanged() override;
  void PumpEvents() override;

 private:
  using SteadyClock = std::chrono::steady_clock;

  bool StartVideo();
  bool CreateWindowAndRenderer(std::int32_t width, std::int32_t height);
  bool CreateTexture(std::int32_t width, std::int32_t height, std::int32_t depth);
  void ReportFailure(const char* what);
  void FetchEvents();
  void HandleEvent(const SDL_Event& event);
  void Present(SteadyClock::time_point now);
  void ReportPasses(SteadyClock::time_point now);

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::int32_t modeWidth_ = 0;
  std::int32_t modeHeight_ = 0;
  std::int32_t modeDepth_ = 0;
  std::string lastFailure_;

  // A picture waits here until the present interval has passed since the
  // last one went out.
  bool pictureWaiting_ = false;
  // The window shows something other than the last picture (it is new, was
  // uncovered or resized), so the next picture must go out even if unchanged.
  bool windowNeedsPicture_ = true;
  std::vector<std::uint8_t> shownPixels_;
  SteadyClock::time_point lastPresent_{};
  SteadyClock::duration pictureCost_{};
  SteadyClock::duration presentInterval_ = std::chrono::microseconds(16667);
  SteadyClock::time_point lastPump_{};

  // Mouse, in window pixels.
  std::int32_t windowX_ = 0;
  std::int32_t windowY_ = 0;
  bool pointerMoved_ = true;  // the screen pixel below must be worked out again
  ScreenPoint pointer_;
  LatchedButtons buttons_;
  std::int32_t wheel_ = 0;

  SteadyClock::time_point start_ = SteadyClock::now();
  LocalTimeOfDay localTime_;

  // Diagnostic, off unless KEPLETS_REPORT_FPS=1: passes per second on stderr,
  // with the pictures shown and the time they took.
  bool reportPasses_ = false;
  std::int64_t passesThisSecond_ = 0;
  std::int64_t picturesThisSecond_ = 0;
  SteadyClock::duration pictureTimeThisSecond_{};
  SteadyClock::time_point passSecondStart_{};
};

}  // namespace keplets
