// The web page backend: the screen in the page's canvas (scaled by whole
// multiples, never smoothed), the page's mouse, keys and clocks, and the
// panic's text screen in place of the canvas.
// The browser needs control back every frame, so web/keplets_web.cpp runs
// passes for a budget per frame, then calls Present and yields: the one way
// this backend departs from a loop that never waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/window_input.h"

struct EmscriptenKeyboardEvent;
struct EmscriptenMouseEvent;
struct EmscriptenWheelEvent;
struct EmscriptenUiEvent;

namespace keplets {

class WebPlatform : public Platform {
 public:
  WebPlatform();
  ~WebPlatform() override;

  // Puts into the canvas the rows of the screen written since the last
  // picture. Returns whether a picture went out.
  bool Present();
  // Shows the text screen (the console's cells, in their colours) on the
  // page in place of the canvas.
  void ShowTextScreen();
  // The page's clock in milliseconds, as last read. ReadClock reads it now;
  // otherwise every few passes read it once (PassBegins): asking the browser
  // costs a good part of a pass, and a pass lasts microseconds, far less
  // than timers or the second tick can tell.
  void ReadClock();
  double ClockMs() const { return passClock_; }
  // A click that the page makes itself at a screen point: the next poll reads
  // the left button down there, the one after reads it up; then the pointer
  // is where the user's mouse is again.
  void QueueClick(std::int32_t x, std::int32_t y);

  // Event handlers; public only for the event registration's sake.
  bool KeyDown(const EmscriptenKeyboardEvent& event);
  bool Mouse(int eventType, const EmscriptenMouseEvent& event);
  bool Wheel(const EmscriptenWheelEvent& event);
  void Refit();

 protected:
  bool OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth) override;
  void CloseDisplay() override;
  void ScreenChanged() override { pictureWaiting_ = true; }
  MouseState ReadMouse() override;
  double ReadClockMs() override;
  std::string ReadTimeOfDay() override;
  // Every few passes read the page's clock once.
  void PassBegins() override;

 private:
  std::int32_t modeWidth_ = 0;
  std::int32_t modeHeight_ = 0;
  std::int32_t modeDepth_ = 0;
  PictureRect picture_;    // the canvas on the page, in the display's pixels
  double pixelRatio_ = 1;  // display pixels per CSS pixel

  bool pictureWaiting_ = false;
  std::vector<std::uint8_t> rgba_;  // the picture as the canvas takes it

  // Mouse, in display pixels from the canvas's top-left corner.
  std::int32_t pageX_ = 0;
  std::int32_t pageY_ = 0;
  ButtonChanges buttons_;
  PointerMapping pointer_;  // where the pointer is on the screen
  std::int32_t wheel_ = 0;
  // The page's own click: 2 before its press is polled, 1 before its release.
  int clickStage_ = 0;
  ScreenPoint clickAt_;

  double start_ = 0;
  double passClock_ = 0;
  int passesSinceClock_ = 0;
  double secondOfDay_ = -1;  // of the time of day last read
  std::string timeOfDay_;
  double timeOfDayRecheck_ = -1;
};

}  // namespace keplets
