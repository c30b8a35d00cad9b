#include "platform/clock.h"

#include <cstdio>
#include <ctime>

#include "base/digits.h"

namespace keplets {

std::string FormatTimeOfDay(std::int64_t secondsOfDay) {
  std::int64_t s = secondsOfDay % 86400;
  // A negative count leaves a negative remainder: -1 becomes 86399, shown as 23:59:59.
  if (s < 0) s += 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
  return text;
}

bool ParseTimeOfDay(std::string_view text, std::int32_t& secondsOfDay) {
  int h = 0, m = 0, s = 0;
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  if (!ReadWholeInteger(text.substr(0, 2), h) || !ReadWholeInteger(text.substr(3, 2), m) ||
      !ReadWholeInteger(text.substr(6, 2), s))
    return false;
  if (h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) return false;
  secondsOfDay = h * 3600 + m * 60 + s;
  return true;
}

namespace {

std::int64_t MonotonicCoarseMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

CoarseMilliseconds::CoarseMilliseconds() : startMilliseconds_(MonotonicCoarseMilliseconds()) {}

double CoarseMilliseconds::Now() const {
  return double(MonotonicCoarseMilliseconds() - startMilliseconds_);
}

const std::string& LocalTimeOfDay::Now() {
  const std::time_t now = std::time(nullptr);
  if (std::int64_t(now) != second_) {
    std::tm local{};
    localtime_r(&now, &local);
    second_ = std::int64_t(now);
    text_ = FormatTimeOfDay(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  }
  // A later call may rewrite the text behind this reference.
  return text_;
}

}  // namespace keplets
