#include "kernel/panic.h"

#include <string>

#include "kernel/system.h"
#include "kernel/version.h"

namespace keplets {

namespace {

constexpr int kLightGrey = 7;
constexpr int kBrightWhite = 15;
constexpr int kBlack = 0;
constexpr int kUnchanged = -1;

// The header every panic screen opens with: the version caption, then the
// words the user looks for.
void ShowPanicHeader(System& system) {
  Platform& platform = system.platform;
  platform.TextMode();
  platform.SetTextColour(kLightGrey, kBlack);
  platform.ClearText();
  platform.PrintText(VersionCaption(system), true);
  platform.PrintText("Kernel Panic!", true);
}

}  // namespace

// Builds a string, so it needs some memory even when the panic is about memory running out.
void DebugLog(System& system, std::string_view message) {
  std::string line = system.platform.TimeOfDayText();
  line += ": ";
  line += message;
  AppendTextLine(kDebugLogPath, line);  // a log that cannot be written is no reason to stop
}

void KernelPanic(System& system, std::int32_t code) {
  Platform& platform = system.platform;
  system.kernel.panic = code;
  const std::string_view picture = PanicPicture(code);
  DebugLog(system, "KernelPanicQR");
  DebugLog(system, "(Switching to text mode)");
  ShowPanicHeader(system);

  platform.SetTextColour(kBrightWhite, kUnchanged);
  const std::string fullBlock(1, '\xDB');
  platform.PrintText(std::string(27, '\xDB'), true);
  std::string_view rest = picture;
  while (rest.size() > 25) {
    platform.PrintText(fullBlock + std::string(rest.substr(0, 25)) + fullBlock, true);
    rest.remove_prefix(25);
  }
  if (!rest.empty()) platform.PrintText(fullBlock + std::string(rest) + fullBlock, true);
  platform.PrintText(std::string(27, '\xDF'), true);
  platform.SetTextColour(kLightGrey, kUnchanged);

  DebugLog(system, "KernelPanicQR:End");
  platform.ExitProgram(0);
}

void KernelPanicMessage(System& system, std::string_view reason) {
  Platform& platform = system.platform;
  system.kernel.panic = KernelState::kPanicWithMessage;
  DebugLog(system, "KernelPanic");
  DebugLog(system, "(Switching to text mode)");
  ShowPanicHeader(system);
  platform.PrintText("", true);

  DebugLog(system, "(Listing all running programs)");
  const auto& programs = system.programs.entries;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const Program& program = programs[i];
    platform.PrintText("Program name (" + std::to_string(i) + "): " + program.fileName + " (" +
                           std::to_string(program.number) +
                           ") - LOCATION: " + std::to_string(std::uint32_t(program.pc)),
                       true);
  }
  platform.PrintText("Reason: " + std::string(reason), true);

  DebugLog(system, "KernelPanic:End");
  platform.ExitProgram(0);
}

}  // namespace keplets
