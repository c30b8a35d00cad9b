#include <utility>

#include "base/digits.h"
#include "platform/clock.h"
#include "platform/session.h"

namespace keplets {

namespace {

// Passes and milliseconds stay far below what a double or a sum of two can
// lose: a hand-edited number past this is refused.
constexpr std::int64_t kLargestNumber = 1'000'000'000'000'000;

bool ReadBoundedNumber(std::string_view text, std::int64_t& value) {
  return ReadWholeInteger(text, value) && value >= 0 && value <= kLargestNumber;
}

// The words of a line, split at spaces.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// "@R" with R 2 or more.
bool ReadReading(std::string_view word, std::int32_t& reading) {
  return word.size() > 1 && word[0] == '@' && ReadWholeInteger(word.substr(1), reading) &&
         reading >= 2;
}

bool IsTimeOfDay(std::string_view text) {
  std::int32_t seconds = 0;
  return ParseTimeOfDay(text, seconds);
}

bool UnescapePath(std::string_view word, std::string& path) {
  path.clear();
  if (word == "%00") return true;  // the empty path's word: no path holds a NUL byte
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      path += word[i];
      continue;
    }
    if (i + 2 >= word.size()) return false;
    const int high = HexDigitValue(word[i + 1]);
    const int low = HexDigitValue(word[i + 2]);
    if (high < 0 || low < 0) return false;
    path += char(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadEventLine(std::string_view line, bool allowReading, EventLine& out,
                                         bool& isEvent) {
  const std::vector<std::string_view> words = Words(line);
  isEvent = false;
  if (words.size() < 2) return std::nullopt;
  const std::string_view kind = words[1];
  if (kind != "mouse" && kind != "key" && kind != "text") return std::nullopt;
  isEvent = true;
  out = EventLine{};
  if (!ReadWholeInteger(words[0], out.pass) || out.pass < 1 || out.pass > kLargestNumber)
    return "an event begins with its pass number, 1 or more";
  if (kind == "mouse") {
    out.kind = EventLine::Kind::Mouse;
    std::size_t count = words.size();
    if (allowReading && count == 6 && ReadReading(words[5], out.reading)) --count;
    if (count != 5 || !ReadWholeInteger(words[2], out.x) || !ReadWholeInteger(words[3], out.y) ||
        !ReadWholeInteger(words[4], out.buttons))
      return "expected: P mouse X Y BUTTONS";
    return std::nullopt;
  }
  if (kind == "key") {
    out.kind = EventLine::Kind::Key;
    if (words.size() < 3 || words.size() > 4) return "expected: P key BYTE [BYTE], each 0 to 255";
    for (std::size_t i = 2; i < words.size(); ++i) {
      int byte = 0;
      if (!ReadWholeInteger(words[i], byte) || byte < 0 || byte > 255)
        return "expected: P key BYTE [BYTE], each 0 to 255";
      out.bytes += char(byte);
    }
    return std::nullopt;
  }
  // Everything after the one space that follows the word.
  out.kind = EventLine::Kind::Text;
  const std::size_t at = line.find("text");
  if (at + 4 >= line.size() || line[at + 4] != ' ') return "expected: P text STRING";
  out.bytes = std::string(line.substr(at + 5));
  return std::nullopt;
}

namespace {

// Reads one system's lines (and checks their order) into a SystemSession.
class SessionParser {
 public:
  SessionParser(const std::string& name, Session& session) : name_(name), session_(session) {}

  std::optional<std::string> Line(std::string_view line, int number);
  std::optional<std::string> Finish(bool endsInNewline) const;

 private:
  std::string Fail(const std::string& message) const {
    return name_ + ":" + std::to_string(number_) + ": " + message;
  }
  std::optional<std::string> Reading(std::string_view line);
  std::optional<std::string> Clock(const std::vector<std::string_view>& words, std::int64_t pass);
  // The pass and reading of a changing kind must come after its last one.
  bool InOrder(std::int64_t pass, std::int32_t reading, std::int64_t& lastPass,
               std::int32_t& lastReading) const;

  const std::string& name_;
  Session& session_;
  int number_ = 0;
  bool headerSeen_ = false;
  bool open_ = false;  // a system has begun and not ended
  std::int64_t lastPass_ = 0;
  std::int64_t clockPass_ = -1, timePass_ = -1, mousePass_ = -1;
  std::int32_t clockReading_ = 0, timeReading_ = 0, mouseReading_ = 0;
};

bool SessionParser::InOrder(std::int64_t pass, std::int32_t reading, std::int64_t& lastPass,
                            std::int32_t& lastReading) const {
  if (!ReadsBefore(lastPass, lastReading, pass, reading)) return false;
  lastPass = pass;
  lastReading = reading;
  return true;
}

std::optional<std::string> SessionParser::Line(std::string_view line, int number) {
  number_ = number;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#')
    return std::nullopt;
  const std::vector<std::string_view> words = Words(line);
  if (!headerSeen_) {
    int version = 0;
    if (words.size() != 2 || words[0] != "keplets-session" ||
        !ReadWholeInteger(words[1], version) || version < 1)
      return Fail("not a session: it does not begin with 'keplets-session " +
                  std::to_string(kSessionVersion) + "'");
    if (version > kSessionVersion)
      return Fail("the session is of a newer format (" + std::to_string(version) +
                  ") than this keplets-run reads (" + std::to_string(kSessionVersion) + ")");
    session_.version = version;
    headerSeen_ = true;
    return std::nullopt;
  }
  if (words[0] == "system") {
    std::int64_t n = 0;
    if (words.size() != 2 || !ReadWholeInteger(words[1], n) ||
        n != std::int64_t(session_.systems.size()) + 1)
      return Fail("expected: system " + std::to_string(session_.systems.size() + 1));
    if (open_) return Fail("a system begins before the one above has its end line");
    session_.systems.emplace_back();
    open_ = true;
    lastPass_ = 0;
    clockPass_ = timePass_ = mousePass_ = -1;
    clockReading_ = timeReading_ = mouseReading_ = 0;
    return std::nullopt;
  }
  if (!open_) {
    return session_.systems.empty() ? Fail("a reading before the first 'system 1' line")
                                    : Fail("a reading after the end line of its system");
  }
  return Reading(line);
}

std::optional<std::string> SessionParser::Reading(std::string_view line) {
  SystemSession& system = session_.systems.back();
  const std::vector<std::string_view> words = Words(line);
  std::int64_t pass = 0;
  if (!ReadBoundedNumber(words[0], pass))
    return Fail("a line begins with its pass number, 0 or more");
  if (pass < lastPass_)
    return Fail("pass " + std::to_string(pass) + " comes after pass " + std::to_string(lastPass_) +
                ": the lines of a session are in pass order");
  lastPass_ = pass;
  if (words.size() < 2) return Fail("a pass number without a reading");
  const std::string_view kind = words[1];

  EventLine event;
  bool isEvent = false;
  if (pass > 0) {
    if (auto error = ReadEventLine(line, true, event, isEvent)) return Fail(*error);
  } else if (kind == "mouse" || kind == "key" || kind == "text") {
    return Fail("input comes in pass 1 or later, not at start-up (pass 0)");
  }
  if (isEvent) {
    if (event.kind == EventLine::Kind::Mouse) {
      if (!InOrder(pass, event.reading, mousePass_, mouseReading_))
        return Fail("a mouse reading that comes before the one above");
      system.mouse.push_back({pass, event.reading, {event.x, event.y, event.buttons}});
    } else if (event.kind == EventLine::Kind::Key) {
      system.keys.push_back({pass, event.bytes});
    } else {
      for (const char c : event.bytes) system.keys.push_back({pass, std::string(1, c)});
    }
    return std::nullopt;
  }
  if (kind == "clock") return Clock(words, pass);
  if (kind == "time") {
    std::int32_t reading = 1;
    if (words.size() < 3 || words.size() > 4 || !IsTimeOfDay(words[2]) ||
        (words.size() == 4 && !ReadReading(words[3], reading)))
      return Fail("expected: P time HH:MM:SS [@R]");
    if (!InOrder(pass, reading, timePass_, timeReading_))
      return Fail("a time of day that comes before the one above");
    system.time.push_back({pass, reading, std::string(words[2])});
    return std::nullopt;
  }
  if (kind == "mode") {
    SessionMode mode;
    mode.pass = pass;
    if (words.size() != 6 || !ReadWholeInteger(words[2], mode.width) ||
        !ReadWholeInteger(words[3], mode.height) || !ReadWholeInteger(words[4], mode.depth) ||
        (words[5] != "yes" && words[5] != "no"))
      return Fail("expected: P mode WIDTH HEIGHT DEPTH yes|no");
    mode.shown = words[5] == "yes";
    system.modes.push_back(mode);
    return std::nullopt;
  }
  if (kind == "seed") {
    std::uint64_t seed = 0;
    if (words.size() != 3 || !ReadWholeInteger(words[2], seed)) return Fail("expected: P seed N");
    if (system.seed) return Fail("a second seed for one system");
    system.seed = seed;
    return std::nullopt;
  }
  if (kind == "file") {
    SessionFile file;
    file.pass = pass;
    bool ok = false;
    if (words.size() == 4 && words[2] == "missing") {
      ok = UnescapePath(words[3], file.path);
    } else if (words.size() == 5) {
      file.found = true;
      const auto fingerprint = ReadFingerprintText(words[3]);
      file.fingerprint = fingerprint.value_or(0);
      ok = ReadWholeInteger(words[2], file.length) && fingerprint &&
           UnescapePath(words[4], file.path);
    }
    if (!ok) return Fail("expected: P file LENGTH FINGERPRINT PATH, or P file missing PATH");
    system.files.push_back(std::move(file));
    return std::nullopt;
  }
  if (kind == "screenshot") {
    if (words.size() != 2) return Fail("expected: P screenshot");
    system.screenshots.push_back(pass);
    return std::nullopt;
  }
  if (kind == "end") {
    if (words.size() != 3 || (words[2] != "panic" && words[2] != "running" &&
                              words[2] != "replaced" && words[2] != "limit"))
      return Fail("expected: P end panic|running|replaced|limit");
    system.endPass = pass;
    system.end = std::string(words[2]);
    open_ = false;
    return std::nullopt;
  }
  return Fail("unknown reading '" + std::string(kind) +
              "' (clock, time, mouse, key, text, mode, seed, file, screenshot or end)");
}

std::optional<std::string> SessionParser::Clock(const std::vector<std::string_view>& words,
                                                std::int64_t pass) {
  SystemSession& system = session_.systems.back();
  std::int64_t ms = 0;
  std::int32_t reading = 1;
  std::size_t next = 3;
  if (words.size() < 3 || !ReadBoundedNumber(words[2], ms))
    return Fail("expected: P clock MS [@R] [STEP...]");
  if (words.size() > 3 && words[3][0] == '@') {
    if (!ReadReading(words[3], reading)) return Fail("expected @R with R 2 or more");
    next = 4;
  }
  const auto add = [&](std::int64_t at, std::int32_t r, std::int64_t value) -> bool {
    if (!system.clock.empty() && value < system.clock.back().value) return false;
    if (!InOrder(at, r, clockPass_, clockReading_)) return false;
    system.clock.push_back({at, r, value});
    return true;
  };
  if (!add(pass, reading, ms)) return Fail("a clock reading that comes before the one above");
  for (std::size_t i = next; i < words.size(); ++i) {
    // N: N passes on, one millisecond more; N+K: K milliseconds more.
    const std::string_view step = words[i];
    const std::size_t plus = step.find('+');
    std::int64_t passes = 0, more = 1;
    if (!ReadBoundedNumber(step.substr(0, plus), passes) || passes < 1 ||
        (plus != std::string_view::npos &&
         (!ReadBoundedNumber(step.substr(plus + 1), more) || more < 1)))
      return Fail("a clock step is N or N+K, each 1 or more");
    pass += passes;
    ms += more;
    if (pass > kLargestNumber || ms > kLargestNumber) return Fail("a clock step goes too far");
    if (!add(pass, 1, ms)) return Fail("a clock step that comes before the one above");
  }
  lastPass_ = pass;
  return std::nullopt;
}

std::optional<std::string> SessionParser::Finish(bool endsInNewline) const {
  const std::string cut = name_ + ": the session is cut short: ";
  if (!headerSeen_) return name_ + ": not a session: it is empty";
  if (session_.systems.empty()) return cut + "it holds no system";
  if (open_) return cut + "its last system has no end line (P end ...)";
  if (!endsInNewline) return cut + "its last line has no line end";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseSession(const std::string& name, std::string_view text,
                                        Session& session) {
  session = Session{};
  SessionParser parser(name, session);
  std::size_t start = 0;
  int number = 0;
  const bool complete = text.empty() || text.back() == '\n';
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto error = parser.Line(text.substr(start, end - start), ++number)) {
      // A last line without its line end is what a file cut short leaves.
      if (!complete && end == text.size())
        return name + ": the session is cut short: its last line is incomplete";
      return error;
    }
    start = end + 1;
  }
  return parser.Finish(complete);
}

}  // namespace keplets
