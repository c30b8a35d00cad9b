#include "keplets_run/run_options.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "base/digits.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/session.h"

namespace keplets {

namespace {

bool ParseModes(std::string_view text, std::vector<ScreenMode>& modes) {
  modes.clear();
  if (text == "none") return true;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t x1 = item.find('x');
    const std::size_t x2 = x1 == std::string_view::npos ? x1 : item.find('x', x1 + 1);
    ScreenMode mode;
    if (x2 == std::string_view::npos || !ReadWholeInteger(item.substr(0, x1), mode.width) ||
        !ReadWholeInteger(item.substr(x1 + 1, x2 - x1 - 1), mode.height) ||
        !ReadWholeInteger(item.substr(x2 + 1), mode.depth))
      return false;
    modes.push_back(mode);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

// "P1,P2,..." in any order; kept sorted, without repeats.
bool ParsePassList(std::string_view text, std::vector<std::int64_t>& passes) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::int64_t pass = 0;
    if (!ReadWholeInteger(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start), pass) ||
        pass < 1)
      return false;
    passes.push_back(pass);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::sort(passes.begin(), passes.end());
  passes.erase(std::unique(passes.begin(), passes.end()), passes.end());
  return true;
}

}  // namespace

// The options in the order --help lists them.
constexpr cli::Option kRunOptions[] = {
    {"--passes", "N", "stop after N passes of the main loop and write what is asked below"},
    {"--clock", "MS", "virtual time: the clock reads pass x MS / 1000 seconds"},
    {"--time", "HH:MM:SS", "the time of day at virtual time 0"},
    {"--seed", "N", "fixed random seed, so program numbers repeat"},
    {"--events", "FILE", "scripted input: P mouse X Y B, P key B1 [B2], P text STRING"},
    {"--no-mouse", "", "the mouse poll fails (every value reads -1)"},
    {"--replay", "FILE",
     "play back a session (./ss/session.txt of the window, the page's download): its passes "
     "with its readings, each system in turn"},
    {"--system", "N", "with --replay: only the Nth system of the session (the page's Nth run)"},
    {"--save-session", "FILE", "write this run's session to FILE as the run ends"},
    {"--whole-composition", "",
     "every pass copies every visible Keplet whole, instead of only what changed (for "
     "measurements); the same as --no-shortcut composition --no-shortcut written-rows"},
    {"--no-shortcut", "NAME",
     "turn off one shortcut, to run its plain twin (repeatable): composition, written-rows, "
     "control-pictures, decoded-operands, repeated-frames, paint-once, idle-slices, straight-runs, "
     "shared-literals, keplet-names, unchanged-variables, control-names, still-screens, "
     "pointer-mapping, still-controls, control-edits, unwritten-frames, changed-keplets, "
     "number-properties, or all"},
    {"--modes", "LIST", "only these modes can be set, as 800x600x16,..., or none"},
    {"--dump-vars", "FILE", "write every system variable, one a line, tab-separated"},
    {"--dump-state", "FILE", "write the system's tables as one JSON object"},
    {"--screenshot", "FILE", "write the screen as a PNG file when FILE ends in .png, else as BMP"},
    {"--screenshot-at", "P1,P2,...",
     "with --screenshot: a picture after each listed pass instead, named FILE-P.png (or .bmp)"},
    {"--record", "FILE.gif",
     "an animated GIF of the screen; frame delays follow the clock (the virtual one with "
     "--clock)"},
    {"--record-every", "N", "a frame every N passes (1 by default)"},
    {"--trace", "",
     "a line on standard output for every instruction that every program runs and every "
     "handler the kernel starts"},
    {"--trace=", "PROGRAM", "the same for the program of index PROGRAM only", true},
    {"--trace-limit", "N", "at most N lines of trace and watch (a million by default)"},
    {"--trace-bytes", "N",
     "and at most N bytes of them (64 MiB by default); texts longer than 256 bytes show their "
     "first 64 and their length"},
    {"--watch", "NAME",
     "a line whenever a program's variable NAME changes, with the old and the new text "
     "(repeatable)"},
};

// The span points at a constant that lives as long as the program, so callers may keep it.
std::span<const cli::Option> RunOptionTable() { return kRunOptions; }

std::optional<std::string> ParseRunOptions(const std::vector<std::string>& arguments,
                                           RunOptions& options) {
  bool recordEveryGiven = false;
  const std::vector<std::string_view> words(arguments.begin(), arguments.end());
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--help" || words[i] == "--version") {
      options.answer = words[i];
      return std::nullopt;
    }
    std::string mistake;
    const auto argument = cli::ReadArgument(kRunOptions, words, i, mistake);
    if (!argument) return mistake;
    if (argument->option == nullptr) return "unexpected argument " + std::string(argument->text);
    const std::string option(argument->option->name);
    const std::optional<std::string> v(argument->text);
    if (option == "--no-mouse") {
      options.noMouse = true;
      continue;
    }
    if (option == "--whole-composition") {
      options.shortcuts.Set(Shortcuts::kWholeComposition, false);
      continue;
    }
    if (option == "--no-shortcut") {
      if (v->find_first_of(", ") != std::string::npos || !TurnOffShortcuts(options.shortcuts, *v))
        return "--no-shortcut takes composition, written-rows, control-pictures, "
               "decoded-operands, repeated-frames, paint-once, idle-slices, straight-runs, "
               "shared-literals, keplet-names, unchanged-variables, control-names, still-screens, "
               "pointer-mapping, still-controls, control-edits, unwritten-frames, changed-keplets, "
               "number-properties or all";
      continue;
    }
    if (option == "--trace") {
      options.trace = true;
      continue;
    }
    if (option == "--trace=") {
      std::int32_t program = 0;
      if (!ReadWholeInteger(*v, program) || program < 0)
        return "--trace=PROGRAM takes a program index, 0 or more";
      options.traceProgram = program;
      continue;
    }
    if (option == "--passes") {
      std::int64_t n = 0;
      if (!ReadWholeInteger(*v, n) || n < 0) return "--passes takes a whole number of 0 or more";
      options.passes = n;
    } else if (option == "--clock") {
      std::int64_t ms = 0;
      if (!ReadWholeInteger(*v, ms) || ms < 0 || ms > (std::int64_t(1) << 40))
        return "--clock takes milliseconds, a whole number of 0 or more";
      options.clockMs = ms;
    } else if (option == "--time") {
      if (!ParseTimeOfDay(*v, options.startTime)) return "--time takes HH:MM:SS";
      options.timeGiven = true;
    } else if (option == "--seed") {
      std::uint64_t seed = 0;
      if (!ReadWholeInteger(*v, seed)) return "--seed takes a whole number";
      options.seed = seed;
    } else if (option == "--events") {
      options.eventsFile = *v;
    } else if (option == "--replay") {
      options.replay = *v;
    } else if (option == "--system") {
      std::int64_t n = 0;
      if (!ReadWholeInteger(*v, n) || n < 1) return "--system takes a system's number, 1 or more";
      options.replaySystem = n;
    } else if (option == "--save-session") {
      options.saveSession = *v;
    } else if (option == "--modes") {
      std::vector<ScreenMode> modes;
      if (!ParseModes(*v, modes)) return "--modes takes WxHxD[,WxHxD...] or none";
      options.modes = std::move(modes);
    } else if (option == "--dump-vars") {
      options.dumpVars = *v;
    } else if (option == "--dump-state") {
      options.dumpState = *v;
    } else if (option == "--screenshot-at") {
      if (!ParsePassList(*v, options.screenshotAt))
        return "--screenshot-at takes pass numbers, 1 or more, as P1,P2,...";
    } else if (option == "--trace-limit") {
      if (!ReadWholeInteger(*v, options.traceLimit) || options.traceLimit < 0)
        return "--trace-limit takes a whole number of lines, 0 or more";
    } else if (option == "--trace-bytes") {
      if (!ReadWholeInteger(*v, options.traceBytes) || options.traceBytes < 0)
        return "--trace-bytes takes a whole number of bytes, 0 or more";
    } else if (option == "--watch") {
      if (v->empty()) return "--watch takes a variable name";
      options.watch.push_back(*v);
    } else if (option == "--record") {
      // The recording is always a GIF: a picture under another name would
      // be taken for what the name says.
      if (!LowerCase(*v).ends_with(".gif") || v->size() < 5)
        return "--record writes an animated GIF: give it a FILE.gif";
      options.record = *v;
    } else if (option == "--record-every") {
      if (!ReadWholeInteger(*v, options.recordEvery) || options.recordEvery < 1)
        return "--record-every takes a whole number of passes, 1 or more";
      recordEveryGiven = true;
    } else {
      options.screenshot = *v;
    }
  }
  if (!options.screenshotAt.empty() && !options.screenshot)
    return "--screenshot-at needs --screenshot FILE for the names of the pictures";
  if (recordEveryGiven && !options.record) return "--record-every needs --record FILE.gif";
  if (options.replaySystem && !options.replay) return "--system needs --replay FILE";
  // A replay takes every reading from its session.
  if (options.replay) {
    const std::pair<bool, const char*> readings[] = {{options.passes.has_value(), "--passes"},
                                                     {options.clockMs.has_value(), "--clock"},
                                                     {options.timeGiven, "--time"},
                                                     {options.seed.has_value(), "--seed"},
                                                     {options.eventsFile.has_value(), "--events"},
                                                     {options.noMouse, "--no-mouse"},
                                                     {options.modes.has_value(), "--modes"}};
    for (const auto& [given, name] : readings)
      if (given)
        return std::string("--replay takes every reading from the session: it cannot go with ") +
               name;
  }
  // A picture after the last pass would never be taken, and nothing would say so.
  for (const std::int64_t pass : options.screenshotAt)
    if (options.passes && pass > *options.passes)
      return "--screenshot-at " + std::to_string(pass) + " lies after the last pass (--passes " +
             std::to_string(*options.passes) + ")";
  return std::nullopt;
}

// A dot counts as the start of an extension only after the last slash: with pass 7, "a/b.png"
// gives "a/b-7.png" but "out.d/shot" gives "out.d/shot-7".
std::string ScreenshotNameAt(const std::string& name, std::int64_t pass) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  // Without an extension the cut lies at the end of the name, where the second substr is valid and
  // empty.
  const std::size_t at = hasExtension ? dot : name.size();
  return name.substr(0, at) + "-" + std::to_string(pass) + name.substr(at);
}

std::optional<std::string> ParseEventScript(const std::string& fileName, const std::string& text,
                                            std::vector<TimedEvent>& events) {
  std::size_t lineStart = 0;
  int lineNumber = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto fail = [&](const std::string& message) {
      return fileName + ":" + std::to_string(lineNumber) + ": " + message;
    };
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;

    EventLine read;
    bool isEvent = false;
    if (const auto error = ReadEventLine(line, false, read, isEvent)) return fail(*error);
    if (!isEvent) {
      std::istringstream words(line);
      std::string passText, kind;
      words >> passText >> kind;
      std::int64_t pass = 0;
      if (!ReadWholeInteger(passText, pass) || pass < 1)
        return fail("an event begins with its pass number, 1 or more");
      return fail("unknown event '" + kind + "' (mouse, key or text)");
    }
    TimedEvent timed;
    timed.pass = read.pass;
    if (read.kind == EventLine::Kind::Mouse) {
      timed.event.kind = ScriptedEvent::Kind::Mouse;
      timed.event.x = read.x;
      timed.event.y = read.y;
      timed.event.buttons = read.buttons;
    } else if (read.kind == EventLine::Kind::Key) {
      timed.event.key = read.bytes;
    } else {
      for (const char c : read.bytes) {
        TimedEvent key;
        key.pass = timed.pass;
        key.event.key = std::string(1, c);
        events.push_back(key);
      }
      continue;
    }
    events.push_back(timed);
  }
  return std::nullopt;
}

// Options that were not given leave the platform's own behaviour alone, except the start time,
// which is set in every case and is midnight by default. An empty mode list still counts as given
// and is passed on.
void ConfigurePlatform(const RunOptions& options, const std::vector<TimedEvent>& events,
                       HeadlessPlatform& platform) {
  if (options.clockMs) platform.UseVirtualClock(*options.clockMs);
  platform.SetStartTime(options.startTime);
  if (options.seed) platform.FixSeed(*options.seed);
  if (options.noMouse) platform.DisableMouse();
  if (options.modes) platform.RestrictModes(*options.modes);
  for (const TimedEvent& timed : events) platform.AddEvent(timed.pass, timed.event);
}

}  // namespace keplets
