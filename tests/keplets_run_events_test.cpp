// Scripted mouse and keys through the real keplets-run, on a virtual clock:
// what a user's clicks, drags and typing do to the tables, read back from the
// state and variable dumps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assembly/assembler.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// Keplet A (index 1) covers (100, 100) to (400, 300) and Keplet B (index 2)
// (300, 200) to (600, 400); B opens second, so it lies under A. On A: the
// button Ok at screen (121, 132) to (201, 162), the check box Agree at
// (121, 192) to (221, 212), and the timer Tick every 500 ms. Every handler
// is one burst, so it finishes in the pass that starts it.
constexpr const char* kApp = R"(
main:
    PACE burst
    DIMINT x
    DIMINT y
    DIMINT w
    DIMINT h
    DIMSTR title
    DIMSTR wa
    DIMSTR wb
    DIMINT clicks
    DIMINT checks
    DIMINT unchecks
    DIMINT ticks
    DIMSTR last
    LET x 100
    LET y 100
    LET w 300
    LET h 200
    LET title Alpha
    LET wa A
    KOPEN x y w h title wa
    LET x 300
    LET y 200
    LET title Beta
    LET wb B
    KOPEN x y w h title wb
    CNEW A Ok button
    CSET A Ok x 20
    CSET A Ok y 20
    CSET A Ok width 80
    CSET A Ok height 30
    CSET A Ok text Ok
    CSET A Ok visible 1
    CSET A Ok enabled 1
    CNEW A Agree checkbox
    CSET A Agree x 20
    CSET A Agree y 80
    CSET A Agree width 100
    CSET A Agree height 20
    CSET A Agree text Agree
    CSET A Agree visible 1
    CSET A Agree enabled 1
    CNEW A Tick timer
    CSET A Tick callback OnTick
    CSET A Tick interval 500
    CSET A Tick enabled 1
    HOLD
Ok_Click():
    PACE burst
    ADD clicks clicks 1
    LET last click
    HOLD
Agree_Check():
    PACE burst
    ADD checks checks 1
    LET last check
    HOLD
Agree_Uncheck():
    PACE burst
    ADD unchecks unchecks 1
    LET last uncheck
    HOLD
OnTick:
    PACE burst
    ADD ticks ticks 1
    LET last tick
    HOLD
)";

constexpr int kA = 1;
constexpr int kB = 2;
constexpr int kOk = 1;  // control numbers, in creation order
constexpr int kAgree = 2;

// Just enough JSON for the state dump: objects, arrays, strings, integers.
struct Json {
  std::string text;  // a string's bytes, or a number as written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json& operator[](const std::string& key) const {
    for (const auto& [name, value] : members)
      if (name == key) return value;
    ADD_FAILURE() << "no member " << key;
    static const Json none;
    return none;
  }
  const Json& operator[](std::size_t index) const {
    if (index < items.size()) return items[index];
    ADD_FAILURE() << "no item " << index;
    static const Json none;
    return none;
  }
  long long Int() const { return std::atoll(text.c_str()); }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  Json Value() {
    Json value;
    if (Take('{')) {
      while (!Take('}')) {
        Take(',');
        std::string key = String();
        Take(':');
        value.members.emplace_back(std::move(key), Value());
      }
    } else if (Take('[')) {
      while (!Take(']')) {
        Take(',');
        value.items.push_back(Value());
      }
    } else if (at_ < text_.size() && text_[at_] == '"') {
      value.text = String();
    } else {
      while (at_ < text_.size() &&
             std::string_view("-+.0123456789eE").find(text_[at_]) != std::string_view::npos)
        value.text += text_[at_++];
    }
    if (at_ >= text_.size() && value.text.empty() && value.items.empty() && value.members.empty())
      ADD_FAILURE() << "JSON ends early";
    return value;
  }

 private:
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    if (at_ >= text_.size() && (c == '}' || c == ']')) return true;  // never loop at the end
    return false;
  }
  // The dump escapes only quote, backslash and \u00XX.
  std::string String() {
    std::string out;
    Take('"');
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\' && text_[at_ + 1] == 'u') {
        out += char(std::stoi(text_.substr(at_ + 2, 4), nullptr, 16));
        at_ += 6;
      } else {
        if (text_[at_] == '\\') ++at_;
        out += text_[at_++];
      }
    }
    Take('"');
    return out;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

std::vector<long long> Ints(const Json& array) {
  std::vector<long long> out;
  for (const Json& item : array.items) out.push_back(item.Int());
  return out;
}

struct Dumps {
  Json state;
  std::map<std::string, std::string> vars;  // name -> value

  // A variable of the one program, the shell.
  std::string Var(const std::string& name) const {
    const std::string full = state["programs"][0]["number"].text + "." + name;
    const auto found = vars.find(full);
    if (found == vars.end()) {
      ADD_FAILURE() << "no variable " << full;
      return {};
    }
    return found->second;
  }
  const Json& Keplet(int index) const { return state["keplets"][std::size_t(index)]; }
  const Json& Control(int number) const { return state["controls"][std::size_t(number - 1)]; }
};

class KepletsRunEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    const kps::Assembly app = kps::Assemble(kApp);
    ASSERT_TRUE(app.Succeeded()) << (app.diagnostics.empty() ? "" : app.diagnostics[0].message);
    WriteFile("apps/shell.kps", app.bytes);
  }

  // Runs the app for the given passes of 10 ms each with the event script.
  static Dumps Run(const std::string& events, int passes) {
    WriteFile("events.txt", events);
    const std::string command = std::string(KEPLETS_BINARY_DIR) +
                                "/keplets-run --seed 7 --clock 10 --events events.txt" +
                                " --passes " + std::to_string(passes) +
                                " --dump-state state.json --dump-vars vars.tsv"
                                " >stdout.txt 2>stderr.txt </dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadFile("stderr.txt");
    Dumps dumps;
    const std::string state = ReadFile("state.json");
    dumps.state = JsonReader(state).Value();
    std::istringstream lines(ReadFile("vars.tsv"));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t name = line.find('\t') + 1;
      const std::size_t type = line.find('\t', name);
      const std::size_t value = line.find('\t', type + 1);
      dumps.vars[line.substr(name, type - name)] = line.substr(value + 1);
    }
    return dumps;
  }

  ScratchFolder folder_;
};

TEST_F(KepletsRunEvents, AClickOnTheUncoveredPartOfTheLowerKepletRaisesIt) {
  const Dumps before = Run("", 5);
  EXPECT_EQ(Ints(before.state["zOrder"]), (std::vector<long long>{0, kA, kB}));

  const Dumps after = Run("10 mouse 500 350 1\n11 mouse 500 350 0\n", 20);
  EXPECT_EQ(Ints(after.state["zOrder"]), (std::vector<long long>{0, kB, kA}));
  EXPECT_EQ(after.vars.at("system.os.display.windows.active"), std::to_string(kB));
  EXPECT_EQ(after.vars.at("system.os.display.windows.active.name"), "Beta");
}

// Each press is two passes long; a check box keeps its value after the release.
TEST_F(KepletsRunEvents, ButtonAndCheckBoxClicksStartTheirHandlers) {
  const std::string events =
      "10 mouse 150 145 1\n12 mouse 150 145 0\n"   // Ok
      "20 mouse 150 145 1\n22 mouse 150 145 0\n"   // Ok
      "30 mouse 150 200 1\n32 mouse 150 200 0\n"   // Agree: ticked
      "40 mouse 150 200 1\n42 mouse 150 200 0\n";  // Agree: unticked
  struct Case {
    int passes;
    const char* clicks;
    const char* checks;
    const char* unchecks;
    const char* last;
    long long agreeValue;
  };
  for (const Case& c :
       {Case{15, "1", "", "", "click", 0}, Case{25, "2", "", "", "click", 0},
        Case{35, "2", "1", "", "check", 1}, Case{45, "2", "1", "1", "uncheck", 0}}) {
    SCOPED_TRACE(c.passes);
    const Dumps dumps = Run(events, c.passes);
    EXPECT_EQ(dumps.Var("clicks"), c.clicks);
    EXPECT_EQ(dumps.Var("checks"), c.checks);
    EXPECT_EQ(dumps.Var("unchecks"), c.unchecks);
    EXPECT_EQ(dumps.Var("last"), c.last);
    EXPECT_EQ(dumps.Control(kAgree)["value"].Int(), c.agreeValue);
    EXPECT_EQ(dumps.Control(kOk)["value"].Int(), 0);
  }
}

TEST_F(KepletsRunEvents, APressHeldStillOnAButtonClicksItOnceUntilReleased) {
  const std::string events = "10 mouse 150 145 1\n45 mouse 150 145 0\n";
  for (const auto& [passes, value] : {std::pair{44, 1LL}, std::pair{49, 0LL}}) {
    SCOPED_TRACE(passes);
    const Dumps dumps = Run(events, passes);
    EXPECT_EQ(dumps.Var("clicks"), "1");
    EXPECT_EQ(dumps.Control(kOk)["value"].Int(), value);
  }
}

TEST_F(KepletsRunEvents, APressSlidingOntoAButtonPressesItWhenItGetsThere) {
  const std::string events =
      "10 mouse 300 150 1\n"  // on A, on no control and no caption
      "15 mouse 250 150 1\n"
      "20 mouse 150 145 1\n"  // on Ok
      "30 mouse 150 145 0\n";
  struct Case {
    int passes;
    const char* clicks;
    long long value;
  };
  for (const Case& c : {Case{19, "", 0}, Case{25, "1", 1}, Case{35, "1", 0}}) {
    SCOPED_TRACE(c.passes);
    const Dumps dumps = Run(events, c.passes);
    EXPECT_EQ(dumps.Var("clicks"), c.clicks);
    EXPECT_EQ(dumps.Control(kOk)["value"].Int(), c.value);
  }
}

TEST_F(KepletsRunEvents, DraggingTheCaptionMovesTheKepletByThePointersMovement) {
  const std::string events =
      "10 mouse 200 105 1\n"  // A's caption strip: rows 101 to 111
      "15 mouse 250 145 1\n"
      "20 mouse 260 165 1\n"  // 60 right, 60 down in all
      "30 mouse 260 165 0\n";
  for (const auto& [passes, dragging] : {std::pair{25, 1LL}, std::pair{35, 0LL}}) {
    SCOPED_TRACE(passes);
    const Dumps dumps = Run(events, passes);
    const Json& a = dumps.Keplet(kA);
    EXPECT_EQ(a["x1"].Int(), 160);
    EXPECT_EQ(a["y1"].Int(), 160);
    EXPECT_EQ(a["x2"].Int(), 460);
    EXPECT_EQ(a["y2"].Int(), 360);
    EXPECT_EQ(a["width"].Int(), 300);
    EXPECT_EQ(a["height"].Int(), 200);
    EXPECT_EQ(dumps.Keplet(kB)["x1"].Int(), 300);
    const Json& drag = dumps.state["drag"];
    EXPECT_EQ(drag["dragging"].Int(), dragging);
    EXPECT_EQ(drag["draggedKeplet"].Int(), kA);
    EXPECT_EQ(drag["grabOffsetX"].Int(), 100);
    EXPECT_EQ(drag["grabOffsetY"].Int(), 5);
  }
}

// Enabled in pass 1 at 0.01 s, the timer is first due at 0.51 s, pass 51,
// and then 0.5 s after each firing: passes 51, 101, ..., 951 are the 19
// firings up to pass 1000 (10 s); pass 1001 would be the 20th.
TEST_F(KepletsRunEvents, AHalfSecondTimerFiresEveryFiftyPassesOfTenMilliseconds) {
  struct Case {
    int passes;
    const char* ticks;
  };
  for (const Case& c : {Case{50, ""}, Case{51, "1"}, Case{100, "1"}, Case{101, "2"},
                        Case{1000, "19"}, Case{1001, "20"}}) {
    SCOPED_TRACE(c.passes);
    const Dumps dumps = Run("", c.passes);
    EXPECT_EQ(dumps.Var("ticks"), c.ticks);
  }
}

// Pass 101 is a firing of the timer; the press in that pass still sets the
// button, but its handler never runs, then or later.
TEST_F(KepletsRunEvents, ATimerFiringInThePassOfAClickWinsOverIt) {
  const std::string events = "101 mouse 150 145 1\n103 mouse 150 145 0\n";
  struct Case {
    int passes;
    long long value;
  };
  for (const Case& c : {Case{101, 1}, Case{110, 0}}) {
    SCOPED_TRACE(c.passes);
    const Dumps dumps = Run(events, c.passes);
    EXPECT_EQ(dumps.Var("last"), "tick");
    EXPECT_EQ(dumps.Var("ticks"), "2");
    EXPECT_EQ(dumps.Var("clicks"), "");
    EXPECT_EQ(dumps.Control(kOk)["value"].Int(), c.value);
  }
  // One pass earlier the click's handler runs.
  const Dumps earlier = Run("100 mouse 150 145 1\n103 mouse 150 145 0\n", 100);
  EXPECT_EQ(earlier.Var("last"), "click");
  EXPECT_EQ(earlier.Var("clicks"), "1");
}

// B is raised and takes "x"; then A is raised and takes "abc". The keys the
// system keeps for itself reach neither; Escape ends the run, which still
// writes the dumps.
TEST_F(KepletsRunEvents, KeysLandInTheTopmostKepletButTheSystemsOwnDoNot) {
  const Dumps dumps =
      Run("10 mouse 500 350 1\n11 mouse 500 350 0\n"
          "15 text x\n"
          "20 mouse 150 250 1\n21 mouse 150 250 0\n"
          "25 text abc\n"
          "30 key 42\n"      // *
          "31 key 255 59\n"  // F1
          "32 key 255 60\n"  // F2, back to 800 x 600
          "33 key 255 72\n"  // another extended key, dropped
          "40 key 27\n",     // Escape
          100);
  EXPECT_NE(ReadFile("stdout.txt").find("Kernel Panic!"), std::string::npos);
  EXPECT_EQ(Ints(dumps.state["zOrder"]), (std::vector<long long>{0, kA, kB}));
  EXPECT_EQ(dumps.Keplet(kA)["keyBuffer"].text, "abc");
  EXPECT_EQ(dumps.Keplet(kB)["keyBuffer"].text, "x");
  EXPECT_EQ(dumps.vars.at("system.os.display.width"), "800");
}

}  // namespace
}  // namespace keplets
