#include "tests/support/desktop_system.h"

#include "keplet/keplets.h"

namespace keplets::testing {

DesktopSystem::DesktopSystem() {
  std::string desktop = "Desktop";
  CreateImageDC(system, desktop, 1280, 1024);
}

std::int32_t DesktopSystem::Open(std::string name, std::int32_t x1, std::int32_t y1,
                                 std::int32_t x2, std::int32_t y2, std::string_view title) {
  CreateKeplet(system, x1, y1, x2, y2, name, title);
  return system.keplets.HighestIndex();
}

}  // namespace keplets::testing
