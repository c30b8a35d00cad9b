#include "platform/session.h"

namespace keplets {

void SessionPlayer::Diverge(std::string reason) const { throw ReplayDiverged{pass_, reason}; }

std::vector<std::string> SessionPlayer::BeginPass() {
  ++pass_;
  clockReads_ = timeReads_ = mouseReads_ = 0;
  std::vector<std::string> keys;
  while (nextKey_ < session_.keys.size() && session_.keys[nextKey_].pass <= pass_)
    keys.push_back(session_.keys[nextKey_++].key);
  return keys;
}

template <typename T>
const T* SessionPlayer::Current(const std::vector<SessionReading<T>>& readings, std::size_t& next,
                                std::int32_t& reads) const {
  ++reads;
  while (next < readings.size() &&
         !ReadsBefore(pass_, reads, readings[next].pass, readings[next].reading))
    ++next;
  return next > 0 ? &readings[next - 1].value : nullptr;
}

std::int64_t SessionPlayer::ClockMs() {
  const std::int64_t* ms = Current(session_.clock, nextClock_, clockReads_);
  if (ms == nullptr) Diverge("the clock is read before the session's first clock reading");
  return *ms;
}

std::string SessionPlayer::TimeOfDay() {
  const std::string* text = Current(session_.time, nextTime_, timeReads_);
  if (text == nullptr) Diverge("the time of day is read before the session's first one");
  return *text;
}

SessionMouse SessionPlayer::Mouse() {
  // Before the first mouse line the pointer rests at (0, 0), as in an event script.
  const SessionMouse* mouse = Current(session_.mouse, nextMouse_, mouseReads_);
  return mouse != nullptr ? *mouse : SessionMouse{};
}

bool SessionPlayer::ModeShown(std::int32_t width, std::int32_t height, std::int32_t depth) {
  const std::string asked =
      std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(depth);
  if (nextMode_ >= session_.modes.size())
    Diverge("the system asks for the display mode " + asked + ", which the session never did");
  const SessionMode& mode = session_.modes[nextMode_++];
  if (mode.pass != pass_ || mode.width != width || mode.height != height || mode.depth != depth)
    Diverge("the system asks for the display mode " + asked + "; the recorded run asked for " +
            std::to_string(mode.width) + " x " + std::to_string(mode.height) + " x " +
            std::to_string(mode.depth) + " in pass " + std::to_string(mode.pass));
  return mode.shown;
}

std::uint64_t SessionPlayer::Seed() {
  if (!session_.seed || seedTaken_)
    Diverge("the random generator is seeded; the session holds no seed for it");
  seedTaken_ = true;
  return *session_.seed;
}

void SessionPlayer::CheckFile(std::string_view path, const std::optional<std::string>& bytes) {
  const std::string shown = EscapePath(path);
  if (nextFile_ >= session_.files.size() || session_.files[nextFile_].pass != pass_ ||
      session_.files[nextFile_].path != path)
    Diverge("the system reads " + shown + ", which the recorded run did not read here");
  const SessionFile& file = session_.files[nextFile_++];
  const std::string recorded = file.found ? std::to_string(file.length) + " bytes, fingerprint " +
                                                FingerprintText(file.fingerprint)
                                          : "missing";
  const std::string here = bytes ? std::to_string(bytes->size()) + " bytes, fingerprint " +
                                       FingerprintText(Fingerprint(*bytes))
                                 : "missing";
  if (recorded != here)
    Diverge(shown + " in this folder is not the file the session was recorded with (recorded: " +
            recorded + "; here: " + here + ")");
}

}  // namespace keplets
