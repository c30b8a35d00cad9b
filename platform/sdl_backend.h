// The window backend: the screen buffer shown in a window, the keyboard and the
// mouse read from its events, and the real clocks. The main loop never waits
// on it: the picture goes out at most about 60 times a second (for a moment
// after a key or a click, as soon as it changes), never on vertical sync, and
// events are fetched at most once a millisecond.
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

// The smallest scale at which the 8 x 8 letters, shrunk by area averaging,
// still read right: below it a one-pixel gap, such as the one that tells c
// from o, is smeared into its neighbours.
constexpr std::int32_t kLegibleScaleNumerator = 3;
constexpr std::int32_t kLegibleScaleDenominator = 4;

// Where the picture goes in a window: as FitPicture places it down to three
// quarters of its size. A smaller window keeps three quarters, centred where
// it fits and sliding with the pointer where it does not, so that the
// pointer always lies over the pixel it points at.
PictureRect PlacePicture(std::int32_t areaWidth, std::int32_t areaHeight, std::int32_t pictureWidth,
                         std::int32_t pictureHeight, std::int32_t pointerX, std::int32_t pointerY);

// The key text of a key going down, for the keys that type no text: Enter,
// Backspace, Tab and Escape as one byte; function and movement keys as 255 and
// the PC scan code (the keypad's movement keys too while Num Lock is off).
// Empty for every other key, whose character arrives as text input.
std::string KeyTextForKeyDown(std::int32_t keycode, std::uint16_t modifiers);

class SdlPlatform : public Platform {
 public:
  SdlPlatform();
  ~SdlPlatform() override;

  // The window's own handles, for tests; null while no window is open.
  SDL_Window* Window() const { return window_; }

 protected:
  bool OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth) override;
  void CloseDisplay() override;
  void ScreenChanged() override;
  void PumpEvents() override;
  MouseState ReadMouse() override;
  double ReadClockMs() override;
  std::string ReadTimeOfDay() override;
  void PassBegins() override;

 private:
  using SteadyClock = std::chrono::steady_clock;

  bool StartVideo();
  bool CreateWindowAndRenderer(std::int32_t width, std::int32_t height);
  bool CreateTexture(std::int32_t width, std::int32_t height, std::int32_t depth);
  // The screen shrunk to width x height in a texture of that size, or null;
  // shrunk again only when the screen has changed since.
  SDL_Texture* ShrunkTexture(const Image& screen, std::int32_t width, std::int32_t height);
  PictureRect Placement() const;
  PictureRect PlacePictureAt(std::int32_t pointerX, std::int32_t pointerY) const;
  void ReportFailure(const char* what);
  void FetchEvents();
  void HandleEvent(const SDL_Event& event);
  void Present(SteadyClock::time_point now);
  void ReportPasses(SteadyClock::time_point now);

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // For a window smaller than the screen: the picture shrunk by the backend.
  SDL_Texture* shrunk_ = nullptr;
  std::int32_t shrunkWidth_ = 0;
  std::int32_t shrunkHeight_ = 0;
  bool shrunkFresh_ = false;
  // The picture is larger than the window and follows the pointer.
  bool panning_ = false;
  std::vector<std::uint32_t> shrunkPixels_;
  std::vector<std::uint32_t> shrinkScratch_;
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
  SteadyClock::time_point lastPresent_{};
  SteadyClock::duration pictureCost_{};
  SteadyClock::duration presentInterval_ = std::chrono::microseconds(16667);
  SteadyClock::time_point lastPump_{};
  SteadyClock::time_point inputAt_{};  // the last key or button change

  // Mouse, in window pixels; each change of the buttons waits in buttons_ to
  // be seen by a poll of its own.
  std::int32_t windowX_ = 0;
  std::int32_t windowY_ = 0;
  bool pointerMoved_ = true;  // the screen pixel below must be worked out again
  ScreenPoint pointer_;
  ButtonChanges buttons_;
  std::int32_t wheel_ = 0;

  CoarseMilliseconds clock_;  // ReadClockMs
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
