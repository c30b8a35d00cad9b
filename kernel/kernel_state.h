// The kernel's state, apart from the loop's header so that the hub below the
// loop (kernel/system.h) need not include it.
#pragma once

#include <cstdint>
#include <string>

namespace keplets {

class VariableValue;

// Kernel-wide values and the main loop's own state.
struct KernelState {
  std::int32_t redraw = 0;
  std::uint64_t cycleCounter = 0;

  std::string savedClock;
  std::int32_t passCounter = 0;
  std::uint64_t uptime = 0;
  std::uint64_t idle = 0;
  bool screenSaverLatch = false;
  std::int32_t lastMouseX = 0;
  std::int32_t lastMouseY = 0;
  std::int32_t pressedControl = 0;
  // How the run ended: 0 while it runs; the picture's code (1 no display
  // mode, 2 Escape) after a panic with a picture; kPanicWithMessage after
  // one with a reason. The desktop's exit status never shows it; keplets-run's does.
  static constexpr std::int32_t kPanicWithMessage = -1;
  std::int32_t panic = 0;

  // The values of the variables the loop writes every pass; they are defined
  // first and the store keeps its entries in place, so this is SetVariable
  // without the lookup.
  VariableValue* mouseX = nullptr;
  VariableValue* mouseY = nullptr;
  VariableValue* mouseLeft = nullptr;
  VariableValue* mouseRight = nullptr;
};

}  // namespace keplets
