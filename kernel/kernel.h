// Start-up and the main loop.
#pragma once

#include <cstdint>

namespace keplets {

struct System;

inline constexpr const char* kShellPath = "./apps/shell.kps";
inline constexpr const char* kScreenSaverPath = "./apps/scrnsvr.kps";
inline constexpr const char* kWallpaperPath = "./images/cupcake.bmp";
inline constexpr const char* kScreenshotPath = "./ss/ss.bmp";
inline constexpr std::uint64_t kIdleTicksForScreenSaver = 300;

// Start-up, up to and including the shell's load.
void StartUp(System& system);
// One pass of the main loop.
void RunPass(System& system);
// Start-up, then the loop for ever; the run ends only through a panic.
[[noreturn]] void KernelMain(System& system);

}  // namespace keplets
