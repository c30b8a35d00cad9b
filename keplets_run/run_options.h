// The command line of keplets-run and its event scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_line/options.h"
#include "platform/headless_backend.h"
#include "platform/shortcuts.h"

namespace keplets {

struct RunOptions {
  std::optional<std::int64_t> passes;
  std::optional<std::int64_t> clockMs;
  std::int32_t startTime = 0;  // seconds since midnight
  bool timeGiven = false;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> eventsFile;
  std::optional<std::string> replay;         // a session to play back
  std::optional<std::int64_t> replaySystem;  // only this system of it, from 1
  std::optional<std::string> saveSession;    // where this run's session goes
  bool noMouse = false;
  Shortcuts shortcuts;  // --whole-composition, --no-shortcut: those turned off
  std::optional<std::vector<ScreenMode>> modes;
  std::optional<std::string> dumpVars;
  std::optional<std::string> dumpState;
  std::optional<std::string> screenshot;
  std::vector<std::int64_t> screenshotAt;    // passes after which to take one each
  bool trace = false;                        // --trace: every program
  std::optional<std::int32_t> traceProgram;  // --trace=P: only program index P
  std::int64_t traceLimit = 1000000;
  std::int64_t traceBytes = std::int64_t(64) << 20;
  std::vector<std::string> watch;
  std::optional<std::string> record;  // an animated GIF
  std::int64_t recordEvery = 1;
  std::string answer;  // "--help" or "--version" when one was asked for: nothing runs
};

// The options ParseRunOptions knows, from which --help is made.
std::span<const cli::Option> RunOptionTable();

// "shot.png" with the pass 12 gives "shot-12.png": the names --screenshot-at
// writes.
std::string ScreenshotNameAt(const std::string& name, std::int64_t pass);

struct TimedEvent {
  std::int64_t pass = 0;
  ScriptedEvent event;
};

// Both return an error message on failure, or nothing.
std::optional<std::string> ParseRunOptions(const std::vector<std::string>& arguments,
                                           RunOptions& options);
// One event a line: "P mouse X Y B", "P key B1 [B2]", "P text STRING"; blank
// lines and lines beginning with # are skipped. A bad line gives
// "FILE:LINE: message".
std::optional<std::string> ParseEventScript(const std::string& fileName, const std::string& text,
                                            std::vector<TimedEvent>& events);

// Sets up the headless platform as the options say (clock, time, seed,
// mouse, modes and the scripted events).
void ConfigurePlatform(const RunOptions& options, const std::vector<TimedEvent>& events,
                       HeadlessPlatform& platform);

}  // namespace keplets
