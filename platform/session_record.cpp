#include <charconv>
#include <initializer_list>
#include <new>
#include <utility>

#include "platform/session.h"

namespace keplets {

namespace {

constexpr int kClockStepsPerLine = 32;
constexpr const char* kHeader =
    "# DOS Keplets session: what the machine told the system, pass by pass. It holds\n"
    "# every key typed. Replay it with keplets-run --replay FILE in a folder that holds\n"
    "# the same apps.\n";

void Append(std::string& to, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  to.append(digits, result.ptr);
}

// Each number after a space.
void AppendWords(std::string& to, std::initializer_list<std::int64_t> numbers) {
  for (const std::int64_t number : numbers) {
    to += ' ';
    Append(to, number);
  }
}

void AppendUnsigned(std::string& to, std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  to.append(digits, result.ptr);
}

void AppendReading(std::string& to, std::int32_t reading) {
  if (reading <= 1) return;
  to += " @";
  Append(to, reading);
}

}  // namespace

std::string EscapePath(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string word;
  for (const char c : path) {
    const auto byte = std::uint8_t(c);
    if (byte <= 32 || byte >= 127 || c == '%') {
      word += '%';
      word += kDigits[byte >> 4];
      word += kDigits[byte & 15];
    } else {
      word += c;
    }
  }
  if (word.empty()) word = "%00";  // never an empty word; no path holds a NUL byte
  return word;
}

std::string SessionRecorder::LineStart(std::string_view kind) const {
  std::string line;
  Append(line, pass_);
  line += ' ';
  line += kind;
  return line;
}

bool SessionRecorder::Fits(std::size_t size) {
  // The limit holds for the open clock line too, and leaves room for the
  // line that says the recording stopped.
  constexpr std::size_t kEndRoom = 64;
  if (!on_) return false;
  if (text_.size() + clockLine_.size() + size + kEndRoom <= limit_) return true;
  Stop();
  return false;
}

void SessionRecorder::Stop() {
  on_ = false;
  limited_ = true;
  systemOpen_ = false;
  try {
    FlushClock();
    std::string end;
    Append(end, pass_);
    text_ += end + " end limit\n";
  } catch (const std::bad_alloc&) {
    // Memory ran out: what was recorded stays as it is.
  }
}

bool SessionRecorder::Write(std::string_view line) {
  if (!Fits(line.size() + 1)) return false;
  try {
    FlushClock();
    text_ += line;
    text_ += '\n';
  } catch (const std::bad_alloc&) {
    // Memory for the recording ran out: it stops, the run goes on.
    Stop();
    return false;
  }
  return true;
}

void SessionRecorder::FlushClock() {
  if (clockLine_.empty()) return;
  text_ += clockLine_;
  text_ += '\n';
  clockLine_.clear();
  clockSteps_ = 0;
}

void SessionRecorder::BeginSystem() {
  if (!on_) return;
  if (systems_ == 0) {
    std::string header = "keplets-session ";
    Append(header, kSessionVersion);
    header += '\n';
    header += kHeader;
    text_ = header;
  }
  if (systemOpen_) EndSystem("replaced");
  if (!on_) return;
  ++systems_;
  std::string line = "system ";
  Append(line, systems_);
  systemOpen_ = Write(line);
  pass_ = 0;
  clockReads_ = timeReads_ = mouseReads_ = 0;
  clockKnown_ = false;
  lastTime_.clear();
  mouseKnown_ = false;
}

void SessionRecorder::ClockChanged(std::int64_t ms) {
  if (!on_ || !systemOpen_) return;
  const std::int64_t before = lastClock_;
  const bool known = clockKnown_;
  clockKnown_ = true;
  lastClock_ = ms;
  // A step of the open line: a later pass's first reading, the clock ahead.
  if (!clockLine_.empty() && known && clockReads_ == 1 && pass_ > clockPass_ && ms > before &&
      clockSteps_ < kClockStepsPerLine) {
    std::string step = " ";
    Append(step, pass_ - clockPass_);
    if (ms - before != 1) {
      step += '+';
      Append(step, ms - before);
    }
    if (!Fits(step.size())) return;
    try {
      clockLine_ += step;
    } catch (const std::bad_alloc&) {
      Stop();
      return;
    }
    ++clockSteps_;
    clockPass_ = pass_;
    return;
  }
  std::string line = LineStart("clock ");
  Append(line, ms);
  AppendReading(line, clockReads_);
  if (!Fits(line.size() + 1)) return;
  try {
    FlushClock();
    clockLine_ = std::move(line);
  } catch (const std::bad_alloc&) {
    Stop();
    return;
  }
  clockSteps_ = 0;
  clockPass_ = pass_;
}

void SessionRecorder::TimeChanged(const std::string& text) {
  if (!on_ || !systemOpen_) return;
  lastTime_ = text;
  std::string line = LineStart("time ");
  line += text;
  AppendReading(line, timeReads_);
  Write(line);
}

void SessionRecorder::MouseChanged(std::int32_t x, std::int32_t y, std::int32_t buttons) {
  if (!on_ || !systemOpen_) return;
  mouseKnown_ = true;
  lastX_ = x;
  lastY_ = y;
  lastButtons_ = buttons;
  std::string line = LineStart("mouse");
  AppendWords(line, {x, y, buttons});
  AppendReading(line, mouseReads_);
  Write(line);
}

void SessionRecorder::Key(std::string_view key) {
  if (!on_ || !systemOpen_ || key.empty()) return;
  std::string line = LineStart("key");
  for (const char c : key) AppendWords(line, {std::uint8_t(c)});
  Write(line);
}

void SessionRecorder::Mode(std::int32_t width, std::int32_t height, std::int32_t depth,
                           bool shown) {
  if (!on_ || !systemOpen_) return;
  std::string line = LineStart("mode");
  AppendWords(line, {width, height, depth});
  line += shown ? " yes" : " no";
  Write(line);
}

void SessionRecorder::Seed(std::uint64_t seed) {
  if (!on_ || !systemOpen_) return;
  std::string line = LineStart("seed ");
  AppendUnsigned(line, seed);
  Write(line);
}

void SessionRecorder::File(std::string_view path, const std::optional<std::string>& bytes) {
  if (!on_ || !systemOpen_) return;
  std::string line = LineStart("file ");
  if (bytes) {
    AppendUnsigned(line, bytes->size());
    line += ' ';
    line += FingerprintText(Fingerprint(*bytes));
  } else {
    line += "missing";
  }
  line += ' ';
  line += EscapePath(path);
  Write(line);
}

void SessionRecorder::Screenshot() {
  if (!on_ || !systemOpen_) return;
  Write(LineStart("screenshot"));
}

void SessionRecorder::EndSystem(std::string_view reason) {
  std::string line = LineStart("end ");
  line += reason;
  Write(line);
  systemOpen_ = false;
}

void SessionRecorder::EndSystemByPanic() {
  if (on_ && systemOpen_) EndSystem("panic");
}

std::string SessionRecorder::Text() const {
  std::string text = text_;
  if (!clockLine_.empty()) text += clockLine_ + '\n';
  if (systemOpen_ && on_) {
    Append(text, pass_);
    text += " end running\n";
  }
  return text;
}

}  // namespace keplets
