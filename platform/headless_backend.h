// The headless backend: the same screen, images and drawing with no window; a
// screen on which any mode (or only a given list) can be set, scripted input,
// and real or virtual clocks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"

namespace keplets {

// Something that happens just before a pass begins.
struct ScriptedEvent {
  enum class Kind { Mouse, Key } kind = Kind::Key;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t buttons = 0;
  std::string key;  // one byte, or 255 and a scan code
};

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform();

  // Virtual time: the clock reads 0 until the first pass and k * stepMs
  // milliseconds throughout pass k.
  void UseVirtualClock(std::int64_t stepMs) { virtualStepMs_ = stepMs; }
  // The time of day while the virtual clock reads 0.
  void SetStartTime(std::int32_t secondsOfDay) { startSecondsOfDay_ = secondsOfDay; }
  // Only these modes can be set (an empty list: none at all).
  void RestrictModes(std::vector<ScreenMode> modes) { allowedModes_ = std::move(modes); }
  // The mouse poll fails and reports -1 for every value.
  void DisableMouse() { mouseWorks_ = false; }
  void SetMouse(std::int32_t x, std::int32_t y, std::int32_t buttons);
  void AddEvent(std::int64_t pass, ScriptedEvent event);

  std::int64_t PassNumber() const { return pass_; }
  bool DisplayOpen() const { return displayOpen_; }

 protected:
  void PassBegins() override;
  MouseState ReadMouse() override;
  double ReadClockMs() override;
  std::string ReadTimeOfDay() override;
  bool OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth) override;
  void CloseDisplay() override { displayOpen_ = false; }
  void ScreenChanged() override {}

 private:
  std::optional<std::int64_t> virtualStepMs_;
  std::int32_t startSecondsOfDay_ = 0;
  std::optional<std::vector<ScreenMode>> allowedModes_;
  bool mouseWorks_ = true;
  bool displayOpen_ = false;
  MouseState mouse_{0, 0, 0, 0, true};
  std::int64_t pass_ = 0;
  std::multimap<std::int64_t, ScriptedEvent> events_;
  CoarseMilliseconds clock_;
  LocalTimeOfDay localTime_;
};

}  // namespace keplets
