// The shortcuts the system takes, each with a bit that turns it off, so that
// a test or a measurement can run the plain twin that it must match.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace keplets {

struct Shortcuts {
  enum Bit : std::uint32_t {
    kComposeChanges = 1u << 0,       // the composition paints only what changed
    kWrittenRows = 1u << 1,          // a backend uploads only the rows drawing wrote
    kControlPictures = 1u << 2,      // DrawControls skips a picture that would not change
    kDecodedOperands = 1u << 3,      // the decoded code keeps the variables and labels it found
    kRepeatedFrames = 1u << 4,       // a recording writes a frame equal to the last one unsearched
    kPaintOnce = 1u << 5,            // the composition paints each pixel once, from the top down
    kIdleSlices = 1u << 6,           // an idle or sleeping program's slice needs no decoded code
    kStraightRuns = 1u << 7,         // the instruction after the last one run is taken unlooked-up
    kSharedLiterals = 1u << 8,       // LET stores its decoded literal, text and number, uncopied
    kKepletNames = 1u << 9,          // an instruction keeps the Keplet its variable's text named
    kUnchangedVariables = 1u << 10,  // the kernel leaves a variable whose value is the same
    kControlNames = 1u << 11,        // CSET and CSETV keep the control their name found
    kStillScreens = 1u << 12,        // a composition with nothing changed returns at once
    kPointerMapping = 1u << 13,      // a backend maps an unmoved pointer as it did last
    kStillControls = 1u << 14,       // a still screen may show controls whose picture is current
    kControlEdits = 1u << 15,        // a control picture is current while no control changed
    kUnwrittenFrames = 1u << 16,     // a recording repeats a screen unwritten since, uncompared
    kChangedKeplets = 1u << 17,    // the composition visits only the Keplets that can show a change
    kNumberProperties = 1u << 18,  // CSETV sets a whole-number property from a number, untexted
    kAll = (1u << 19) - 1,
    kWholeComposition = kComposeChanges | kWrittenRows,  // --whole-composition
  };
  std::uint32_t on = kAll;

  bool On(std::uint32_t bits) const { return (on & bits) == bits; }
  void Set(std::uint32_t bits, bool enabled) { on = enabled ? on | bits : on & ~bits; }
};

struct ShortcutName {
  std::string_view name;
  std::uint32_t bits;
  std::string_view what;
};

// The names that --no-shortcut and KEPLETS_NO_SHORTCUTS take.
inline constexpr ShortcutName kShortcutNames[] = {
    {"composition", Shortcuts::kComposeChanges, "compose only what changed"},
    {"written-rows", Shortcuts::kWrittenRows, "show only the rows drawing wrote"},
    {"control-pictures", Shortcuts::kControlPictures, "skip unchanged control pictures"},
    {"decoded-operands", Shortcuts::kDecodedOperands,
     "keep the variables and labels an instruction found"},
    {"repeated-frames", Shortcuts::kRepeatedFrames,
     "write a recorded frame equal to the last one without searching it for changes"},
    {"paint-once", Shortcuts::kPaintOnce, "paint each pixel once, from the topmost Keplet down"},
    {"idle-slices", Shortcuts::kIdleSlices, "pass over idle and sleeping programs"},
    {"straight-runs", Shortcuts::kStraightRuns, "take the next instruction in order unlooked-up"},
    {"shared-literals", Shortcuts::kSharedLiterals, "store LET's literal without copying it"},
    {"keplet-names", Shortcuts::kKepletNames, "keep the Keplet a variable's text named"},
    {"unchanged-variables", Shortcuts::kUnchangedVariables,
     "publish a system variable only when it changes"},
    {"control-names", Shortcuts::kControlNames, "keep the control a name found"},
    {"still-screens", Shortcuts::kStillScreens,
     "leave a screen on which nothing changed without looking for changes"},
    {"pointer-mapping", Shortcuts::kPointerMapping,
     "map a pointer that has not moved to the screen as last time"},
    {"still-controls", Shortcuts::kStillControls,
     "count a screen as still while the pictures of the controls it shows are current"},
    {"control-edits", Shortcuts::kControlEdits,
     "take a control picture as current while no control was added or changed"},
    {"unwritten-frames", Shortcuts::kUnwrittenFrames,
     "take a recorded frame of a screen unwritten since the last one as a repeat, uncompared"},
    {"changed-keplets", Shortcuts::kChangedKeplets,
     "look only at the Keplets that changed and those not wholly under the topmost one"},
    {"number-properties", Shortcuts::kNumberProperties,
     "set a control's whole-number property from a variable's number without making its text"},
    {"all", Shortcuts::kAll, "every shortcut"},
};

inline std::optional<std::uint32_t> ShortcutBits(std::string_view name) {
  for (const ShortcutName& n : kShortcutNames)
    if (n.name == name) return n.bits;
  return std::nullopt;
}

// Turns off the shortcuts of a list of names apart by commas or spaces;
// false, with nothing turned off, when a name is unknown.
inline bool TurnOffShortcuts(Shortcuts& shortcuts, std::string_view list) {
  Shortcuts result = shortcuts;
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(", ");
    const std::string_view name = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (name.empty()) continue;
    const std::optional<std::uint32_t> bits = ShortcutBits(name);
    if (!bits) return false;
    result.Set(*bits, false);
  }
  shortcuts = result;
  return true;
}

}  // namespace keplets
