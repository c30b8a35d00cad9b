#include "platform/headless_backend.h"

#include <algorithm>
#include <cstdint>

namespace keplets {

namespace {

__extension__ using Int128 = __int128;

// Worked out from the pass number every time, in 128 bits: any step and any
// number of passes give the exact product.
Int128 VirtualMilliseconds(std::int64_t pass, std::int64_t stepMs) { return Int128(pass) * stepMs; }

}  // namespace

HeadlessPlatform::HeadlessPlatform() = default;

void HeadlessPlatform::SetMouse(std::int32_t x, std::int32_t y, std::int32_t buttons) {
  mouse_ = MouseState{x, y, 0, buttons, true};
}

void HeadlessPlatform::AddEvent(std::int64_t pass, ScriptedEvent event) {
  events_.emplace(pass, std::move(event));
}

void HeadlessPlatform::PassBegins() {
  ++pass_;
  const auto [first, last] = events_.equal_range(pass_);
  for (auto it = first; it != last; ++it) {
    const ScriptedEvent& event = it->second;
    if (event.kind == ScriptedEvent::Kind::Mouse)
      SetMouse(event.x, event.y, event.buttons);
    else
      QueueKey(event.key);
  }
}

MouseState HeadlessPlatform::ReadMouse() {
  if (!mouseWorks_) return MouseState{};
  return mouse_;
}

double HeadlessPlatform::ReadClockMs() {
  if (virtualStepMs_) return double(VirtualMilliseconds(pass_, *virtualStepMs_));
  return clock_.Now();
}

std::string HeadlessPlatform::ReadTimeOfDay() {
  if (virtualStepMs_) {
    const Int128 seconds = startSecondsOfDay_ + VirtualMilliseconds(pass_, *virtualStepMs_) / 1000;
    return FormatTimeOfDay(std::int64_t(seconds % 86400));
  }
  return localTime_.Now();
}

bool HeadlessPlatform::OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth) {
  // An empty list is still a list and refuses every mode; the 8192 limit applies only without one.
  if (allowedModes_) {
    const ScreenMode wanted{width, height, depth};
    if (std::find(allowedModes_->begin(), allowedModes_->end(), wanted) == allowedModes_->end())
      return false;
  } else if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    return false;
  }
  displayOpen_ = true;
  return true;
}

}  // namespace keplets
