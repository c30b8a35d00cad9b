// A test system with its Desktop Keplet, as the Keplet tests start from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/test_system.h"

namespace keplets::testing {

// The Desktop is entry 0 with a 1280 x 1024 image, as the start-up makes it,
// without the rest of the start-up (no apps, no wallpaper).
struct DesktopSystem : TestSystem {
  DesktopSystem();
  // Opens a Keplet and returns its index.
  std::int32_t Open(std::string name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2, std::string_view title);
};

}  // namespace keplets::testing
