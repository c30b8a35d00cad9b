#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace keplets {

std::string FormatTimeOfDay(std::int64_t secondsOfDay) {
  std::int64_t s = secondsOfDay % 86400;
  if (s < 0) s += 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
  return text;
}

namespace {

std::int64_t CoarseNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

CoarseSeconds::CoarseSeconds() : startNanoseconds_(CoarseNanoseconds()) {}

double CoarseSeconds::Now() const {
  // A product rather than a quotient: a division would cost more than the reading.
  return double(CoarseNanoseconds() - startNanoseconds_) * 1e-9;
}

const std::string& LocalTimeOfDay::Now() {
  const std::time_t now = std::time(nullptr);
  if (std::int64_t(now) != second_) {
    std::tm local{};
    localtime_r(&now, &local);
    second_ = std::int64_t(now);
    text_ = FormatTimeOfDay(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  }
  return text_;
}

}  // namespace keplets
