// The session's text: what the recorder writes, the parser reads back and the
// player answers, and the faults of a file cut short, edited by hand or of a
// newer version.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/session.h"

namespace keplets {
namespace {

// One reading the system took, as the recorder saw it and the player must
// answer it.
struct Reading {
  enum class Kind { Clock, Time, Mouse, Key, File } kind = Kind::Clock;
  std::int64_t pass = 0;
  std::int64_t ms = 0;
  std::string text;  // time of day, key or file bytes
  SessionMouse mouse;
};

Reading At(Reading::Kind kind, std::int64_t pass, std::int64_t ms, std::string text = {},
           SessionMouse mouse = {}) {
  Reading reading;
  reading.kind = kind;
  reading.pass = pass;
  reading.ms = ms;
  reading.text = std::move(text);
  reading.mouse = mouse;
  return reading;
}

// A random run: several readings of each kind a pass, most of them equal to
// the one before, as a real clock and mouse give them.
std::vector<Reading> RandomRun(std::mt19937_64& random, std::int64_t passes) {
  std::vector<Reading> run;
  std::int64_t ms = std::int64_t(random() % 100000);
  int second = int(random() % 86000);
  SessionMouse mouse{0, 0, 0};
  const auto chance = [&](int percent) { return int(random() % 100) < percent; };
  for (std::int64_t pass = 1; pass <= passes; ++pass) {
    for (int r = int(random() % 3); r >= 0; --r) {
      if (chance(30)) ms += chance(80) ? 1 : std::int64_t(random() % 5000);
      run.push_back(At(Reading::Kind::Clock, pass, ms));
    }
    for (int r = int(random() % 3); r > 0; --r) {
      if (chance(10)) ++second;
      run.push_back(
          At(Reading::Kind::Time, pass, 0,
             std::string(1, char('0' + second / 36000 % 3)) + "0:00:0" + char('0' + second % 10)));
    }
    if (chance(20)) mouse = {int(random() % 900) - 50, int(random() % 700) - 50, int(random() % 4)};
    run.push_back(At(Reading::Kind::Mouse, pass, 0, {}, mouse));
    if (chance(10)) {
      run.push_back(At(Reading::Kind::Key, pass, 0,
                       chance(20) ? std::string{'\xFF', char(59 + random() % 4)}
                                  : std::string(1, char(random() % 256))));
    }
    if (chance(2))
      run.push_back(At(Reading::Kind::File, pass, 0, std::string(random() % 40, char(random()))));
  }
  return run;
}

std::string Record(const std::vector<Reading>& run, std::int64_t passes) {
  SessionRecorder recorder;
  recorder.Start();
  recorder.BeginSystem();
  recorder.TimeOfDay("09:00:00");
  recorder.Mode(800, 600, 32, true);
  recorder.Seed(12345678901234567890ULL);
  std::size_t next = 0;
  for (std::int64_t pass = 1; pass <= passes; ++pass) {
    recorder.BeginPass();
    for (; next < run.size() && run[next].pass == pass; ++next) {
      const Reading& r = run[next];
      switch (r.kind) {
        case Reading::Kind::Clock:
          recorder.Clock(r.ms);
          break;
        case Reading::Kind::Time:
          recorder.TimeOfDay(r.text);
          break;
        case Reading::Kind::Mouse:
          recorder.Mouse(r.mouse.x, r.mouse.y, r.mouse.buttons);
          break;
        case Reading::Kind::Key:
          recorder.Key(r.text);
          break;
        case Reading::Kind::File:
          recorder.File("./apps/my app%.kps", r.text);
          break;
      }
    }
  }
  recorder.EndSystemByPanic();
  return recorder.Text();
}

TEST(Session, PlayerAnswersEveryReadingAsItWasRecorded) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    std::mt19937_64 random(seed);
    const std::int64_t passes = 1 + std::int64_t(random() % 400);
    const std::vector<Reading> run = RandomRun(random, passes);
    const std::string text = Record(run, passes);
    Session session;
    const auto error = ParseSession("s", text, session);
    ASSERT_FALSE(error) << *error << "\n" << text;
    ASSERT_EQ(session.systems.size(), 1u);
    const SystemSession& recorded = session.systems[0];
    EXPECT_EQ(recorded.end, "panic");
    EXPECT_EQ(recorded.endPass, passes);
    EXPECT_EQ(recorded.seed, 12345678901234567890ULL);

    SessionPlayer player(recorded);
    EXPECT_EQ(player.TimeOfDay(), "09:00:00");
    EXPECT_TRUE(player.ModeShown(800, 600, 32));
    EXPECT_EQ(player.Seed(), 12345678901234567890ULL);
    std::size_t next = 0;
    for (std::int64_t pass = 1; pass <= passes; ++pass) {
      std::vector<std::string> keys = player.BeginPass();
      std::size_t key = 0;
      for (; next < run.size() && run[next].pass == pass; ++next) {
        const Reading& r = run[next];
        switch (r.kind) {
          case Reading::Kind::Clock:
            ASSERT_EQ(player.ClockMs(), r.ms) << "seed " << seed << ", pass " << pass;
            break;
          case Reading::Kind::Time:
            ASSERT_EQ(player.TimeOfDay(), r.text) << "seed " << seed << ", pass " << pass;
            break;
          case Reading::Kind::Mouse: {
            const SessionMouse m = player.Mouse();
            ASSERT_EQ(std::tuple(m.x, m.y, m.buttons),
                      std::tuple(r.mouse.x, r.mouse.y, r.mouse.buttons))
                << "seed " << seed << ", pass " << pass;
            break;
          }
          case Reading::Kind::Key:
            ASSERT_LT(key, keys.size());
            ASSERT_EQ(keys[key++], r.text);
            break;
          case Reading::Kind::File:
            player.CheckFile("./apps/my app%.kps", r.text);
            break;
        }
      }
      EXPECT_EQ(key, keys.size());
    }
  }
}

// A short session of every kind of line, for the faults below.
std::string SmallSession() {
  return "keplets-session 1\n"
         "# a comment\n"
         "system 1\n"
         "0 time 09:00:00\n"
         "0 mode 800 600 32 yes\n"
         "0 file 3 " +
         [] {
           char hex[17];
           std::snprintf(hex, sizeof hex, "%016llx",
                         static_cast<unsigned long long>(Fingerprint("abc")));
           return std::string(hex);
         }() +
         " ./apps/shell.kps\n"
         "0 seed 7\n"
         "1 mouse 5 6 0\n"
         "2 key 65\n"
         "3 text hi\n"
         "3 clock 10 2 1+5\n"
         "6 screenshot\n"
         "6 time 09:00:01 @2\n"
         "7 end panic\n";
}

TEST(Session, ReadsEveryKindOfLine) {
  Session session;
  const auto error = ParseSession("s", SmallSession(), session);
  ASSERT_FALSE(error) << *error;
  const SystemSession& s = session.systems.at(0);
  ASSERT_EQ(s.clock.size(), 3u);
  EXPECT_EQ(s.clock[1].pass, 5);
  EXPECT_EQ(s.clock[1].value, 11);
  EXPECT_EQ(s.clock[2].pass, 6);
  EXPECT_EQ(s.clock[2].value, 16);
  EXPECT_EQ(s.keys.size(), 3u);  // A, then h and i
  EXPECT_EQ(s.time.at(1).reading, 2);
  EXPECT_EQ(s.screenshots, std::vector<std::int64_t>{6});
  EXPECT_EQ(s.files.at(0).length, 3u);

  SessionPlayer player(s);
  player.CheckFile("./apps/shell.kps", std::string("abc"));
  EXPECT_THROW(SessionPlayer(s).CheckFile("./apps/shell.kps", std::string("abd")), ReplayDiverged);
  EXPECT_THROW(SessionPlayer(s).CheckFile("./apps/other.kps", std::string("abc")), ReplayDiverged);
  try {
    SessionPlayer(s).ModeShown(640, 480, 32);
    ADD_FAILURE() << "another mode was answered";
  } catch (const ReplayDiverged& divergence) {
    EXPECT_EQ(divergence.pass, 0);
    EXPECT_NE(divergence.reason.find("640 x 480 x 32"), std::string::npos) << divergence.reason;
  }
}

TEST(Session, RefusesFilesCutShortEditedOrNewer) {
  const std::string good = SmallSession();
  // Cut anywhere: refused, unless the cut falls right after the end line.
  for (std::size_t size = 0; size < good.size(); ++size) {
    Session session;
    EXPECT_TRUE(ParseSession("s", good.substr(0, size), session)) << size;
  }
  const std::size_t end = good.rfind("7 end");
  const struct {
    std::string edit;
    std::string says;
  } cases[] = {
      {"keplets-session 2\n" + good.substr(good.find('\n') + 1), "newer format (2)"},
      {"7 key 1\n" + good, "not a session"},
      {good.substr(0, end) + "7 bogus 1\n7 end panic\n", "unknown reading 'bogus'"},
      {good.substr(0, end) + "7 mouse 1 2\n7 end panic\n", ":14: expected: P mouse"},
      {good.substr(0, end) + "7 key 256\n7 end panic\n", "each 0 to 255"},
      {good.substr(0, end) + "7 time 24:00:00\n7 end panic\n", "HH:MM:SS"},
      {good.substr(0, end) + "7 mode 640 480 32 maybe\n7 end panic\n", "yes|no"},
      {good.substr(0, end) + "7 file 3 xyz ./a\n7 end panic\n", "P file LENGTH"},
      {good.substr(0, end) + "2 key 66\n7 end panic\n", "pass order"},
      {good.substr(0, end) + "7 clock 9\n7 end panic\n", "before the one above"},
      {good.substr(0, end) + "7 clock 20 0\n7 end panic\n", "N or N+K"},
      {good.substr(0, end) + "7 clock 20 1+0\n7 end panic\n", "N or N+K"},
      {good.substr(0, end) + "7 seed 8\n7 end panic\n", "second seed"},
      {good.substr(0, end) + "7 end sleeping\n", "end panic|running"},
      {good + "system 3\n", "expected: system 2"},
      {good + "8 key 65\n", "after the end line"},
      {good.substr(0, end), "no end line"},
      {good.substr(0, good.size() - 1), "no line end"},
  };
  for (const auto& c : cases) {
    Session session;
    const auto error = ParseSession("f.txt", c.edit, session);
    ASSERT_TRUE(error) << c.edit;
    EXPECT_EQ(error->rfind("f.txt:", 0), 0u) << *error;
    EXPECT_NE(error->find(c.says), std::string::npos) << *error;
  }
}

TEST(Session, StopsAtItsLimitAndSaysSo) {
  SessionRecorder recorder(2000);
  recorder.Start();
  recorder.BeginSystem();
  for (int pass = 1; pass <= 1000; ++pass) {
    recorder.BeginPass();
    recorder.Clock(pass);
    recorder.Mouse(pass, pass, 0);
  }
  recorder.EndSystemByPanic();
  const std::string text = recorder.Text();
  EXPECT_TRUE(recorder.Limited());
  EXPECT_LE(text.size(), 2000u);
  EXPECT_TRUE(text.ends_with(" end limit\n")) << text;
  Session session;
  const auto error = ParseSession("s", text, session);
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(session.systems.at(0).end, "limit");
}

TEST(Session, EachSystemInTurn) {
  SessionRecorder recorder;
  recorder.Start();
  recorder.BeginSystem();
  recorder.BeginPass();
  recorder.Clock(5);
  recorder.BeginSystem();  // a fresh system in the same window or page
  recorder.BeginPass();
  recorder.BeginPass();
  recorder.Clock(9);
  const std::string text = recorder.Text();
  Session session;
  const auto error = ParseSession("s", text, session);
  ASSERT_FALSE(error) << *error;
  ASSERT_EQ(session.systems.size(), 2u) << text;
  EXPECT_EQ(session.systems[0].end, "replaced");
  EXPECT_EQ(session.systems[0].endPass, 1);
  EXPECT_EQ(session.systems[1].end, "running");
  EXPECT_EQ(session.systems[1].endPass, 2);
  EXPECT_EQ(session.systems[1].clock.at(0).pass, 2);
}

TEST(Session, PathsOfAnyBytesStayOneWord) {
  // The empty path too: a program may RUN a variable that holds nothing.
  for (const std::string path : {std::string("./apps/a b%\n\xE9.kps"), std::string()}) {
    SessionRecorder recorder;
    recorder.Start();
    recorder.BeginSystem();
    recorder.File(path, std::nullopt);
    recorder.EndSystemByPanic();
    Session session;
    const std::string text = recorder.Text();
    ASSERT_FALSE(ParseSession("s", text, session)) << text;
    EXPECT_EQ(session.systems.at(0).files.at(0).path, path);
    EXPECT_FALSE(session.systems[0].files[0].found);
  }
}

}  // namespace
}  // namespace keplets
