// A session: what the machine told the system, pass by pass, as text that a
// person can read and shorten and keplets-run --replay plays back. The
// Platform records one (SessionRecorder, session_record.cpp) and plays one
// back (SessionPlayer, session_play.cpp); ParseSession reads the text
// (session_read.cpp). The format is in the README ("Sessions").
//
//   EscapePath                         the file lines' paths
//   SessionRecorder                    writes the lines as the readings come
//   EventLine, ReadEventLine           the input lines shared with event scripts
//   SystemSession, Session, ParseSession   the text read back
//   ReplayDiverged, SessionPlayer      answers a platform's readings from it
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fingerprint.h"  // Fingerprint: tells a program file from the one recorded

namespace keplets {

inline constexpr int kSessionVersion = 1;
// Past this the recording stops and its last line says so.
inline constexpr std::size_t kSessionLimitBytes = std::size_t(64) << 20;

// A path as one word: bytes up to the space, from 127 on and "%" as %XX.
std::string EscapePath(std::string_view path);

// Writes the session's lines into memory as the platform's readings come in.
// A reading is written only when it differs from the one before of its kind;
// the clock's steps share a line.
class SessionRecorder {
 public:
  explicit SessionRecorder(std::size_t limit = kSessionLimitBytes) : limit_(limit) {}

  // Off until started; stopped for good at the limit.
  void Start() { on_ = true; }
  bool On() const { return on_; }

  // A fresh system starts (start-up is its pass 0); a system still running
  // ends as "replaced".
  void BeginSystem();
  void BeginPass() {
    ++pass_;
    clockReads_ = timeReads_ = mouseReads_ = 0;
  }
  void Clock(std::int64_t ms) {
    ++clockReads_;
    if (ms != lastClock_ || !clockKnown_) ClockChanged(ms);
  }
  void TimeOfDay(const std::string& text) {
    ++timeReads_;
    if (text != lastTime_) TimeChanged(text);
  }
  void Mouse(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    ++mouseReads_;
    if (!mouseKnown_ || x != lastX_ || y != lastY_ || buttons != lastButtons_)
      MouseChanged(x, y, buttons);
  }
  void Key(std::string_view key);
  void Mode(std::int32_t width, std::int32_t height, std::int32_t depth, bool shown);
  void Seed(std::uint64_t seed);
  // A file the system read: its bytes, or nothing when it could not be read.
  void File(std::string_view path, const std::optional<std::string>& bytes);
  void Screenshot();
  // The system has ended through a panic in this pass.
  void EndSystemByPanic();

  // The whole session so far; a system still running ends as "running".
  std::string Text() const;
  std::int64_t Pass() const { return pass_; }
  bool Limited() const { return limited_; }

 private:
  void ClockChanged(std::int64_t ms);
  void TimeChanged(const std::string& text);
  void MouseChanged(std::int32_t x, std::int32_t y, std::int32_t buttons);
  // Whether that many more bytes fit; past the limit the recording stops.
  bool Fits(std::size_t size);
  // Stops the recording, its last line saying so.
  void Stop();
  // One line, after the open clock line; false once the recording stopped.
  bool Write(std::string_view line);
  void FlushClock();
  void EndSystem(std::string_view reason);
  std::string LineStart(std::string_view kind) const;

  std::size_t limit_;
  bool on_ = false;
  bool limited_ = false;
  bool systemOpen_ = false;
  std::int64_t systems_ = 0;
  std::string text_;
  std::int64_t pass_ = 0;
  std::int32_t clockReads_ = 0;
  std::int32_t timeReads_ = 0;
  std::int32_t mouseReads_ = 0;

  bool clockKnown_ = false;
  std::int64_t lastClock_ = 0;
  // The clock line still taking steps, and where its last change was.
  std::string clockLine_;
  int clockSteps_ = 0;
  std::int64_t clockPass_ = 0;

  std::string lastTime_;
  bool mouseKnown_ = false;
  std::int32_t lastX_ = 0, lastY_ = 0, lastButtons_ = 0;
};

// One input line of an event script or a session: "P mouse X Y B",
// "P key B1 [B2]" or "P text STRING". A session's mouse line may end in
// "@R": from the R-th poll of the pass on.
struct EventLine {
  enum class Kind { Mouse, Key, Text } kind = Kind::Key;
  std::int64_t pass = 0;
  std::int32_t reading = 1;
  std::int32_t x = 0, y = 0, buttons = 0;
  std::string bytes;  // a key's one or two bytes, or the text's
};
// Reads the line if it is one of these; nothing when its word is another,
// an error message when it is one of them but malformed.
std::optional<std::string> ReadEventLine(std::string_view line, bool allowReading, EventLine& out,
                                         bool& isEvent);

// Whether the reading (pass, reading) comes before the other.
constexpr bool ReadsBefore(std::int64_t pass, std::int32_t reading, std::int64_t otherPass,
                           std::int32_t otherReading) {
  return pass < otherPass || (pass == otherPass && reading < otherReading);
}

template <typename T>
struct SessionReading {
  std::int64_t pass = 0;
  std::int32_t reading = 1;  // the reading of its kind within the pass, from 1
  T value{};
};

struct SessionMouse {
  std::int32_t x = 0, y = 0, buttons = 0;
};

struct SessionMode {
  std::int64_t pass = 0;
  std::int32_t width = 0, height = 0, depth = 0;
  bool shown = false;
};

struct SessionFile {
  std::int64_t pass = 0;
  std::string path;
  bool found = false;
  std::uint64_t length = 0;
  std::uint64_t fingerprint = 0;
};

struct SessionKey {
  std::int64_t pass = 0;
  std::string key;
};

// One system's readings, each kind in order.
struct SystemSession {
  std::vector<SessionReading<std::int64_t>> clock;  // milliseconds
  std::vector<SessionReading<std::string>> time;
  std::vector<SessionReading<SessionMouse>> mouse;
  std::vector<SessionKey> keys;
  std::vector<SessionMode> modes;
  std::optional<std::uint64_t> seed;
  std::vector<SessionFile> files;
  std::vector<std::int64_t> screenshots;
  std::int64_t endPass = 0;
  std::string end;  // panic, running, replaced or limit
};

struct Session {
  int version = 0;
  std::vector<SystemSession> systems;
};

// An error message ("NAME:LINE: ...") on a malformed, cut-short or newer
// session; nothing when it was read whole.
std::optional<std::string> ParseSession(const std::string& name, std::string_view text,
                                        Session& session);

// Thrown when a replay asks the machine something the session cannot answer
// as the recorded run was answered: from `pass` on, the replay is another run.
struct ReplayDiverged {
  std::int64_t pass = 0;
  std::string reason;
};

// Answers one system's readings from its session, in the order the recorded
// run read them.
class SessionPlayer {
 public:
  explicit SessionPlayer(const SystemSession& session) : session_(session) {}

  // Returns the keys that reach the key queue before this pass.
  std::vector<std::string> BeginPass();
  std::int64_t Pass() const { return pass_; }
  std::int64_t ClockMs();
  std::string TimeOfDay();
  SessionMouse Mouse();
  bool ModeShown(std::int32_t width, std::int32_t height, std::int32_t depth);
  std::uint64_t Seed();
  // The file read here must be the one the recorded run read.
  void CheckFile(std::string_view path, const std::optional<std::string>& bytes);
  [[noreturn]] void Diverge(std::string reason) const;

 private:
  template <typename T>
  const T* Current(const std::vector<SessionReading<T>>& readings, std::size_t& next,
                   std::int32_t& reads) const;

  const SystemSession& session_;
  std::int64_t pass_ = 0;
  std::size_t nextClock_ = 0, nextTime_ = 0, nextMouse_ = 0;
  std::int32_t clockReads_ = 0, timeReads_ = 0, mouseReads_ = 0;
  std::size_t nextKey_ = 0, nextMode_ = 0, nextFile_ = 0;
  bool seedTaken_ = false;
};

}  // namespace keplets
