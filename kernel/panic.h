// The panic screens and the debug log: the only ends of a run.
#pragma once

#include <cstdint>
#include <string_view>

namespace keplets {

struct System;

inline constexpr const char* kDebugLogPath = "./debuglog.txt";

// The 325-character pictures (13 rows of 25 code page 437 characters, each
// cell two stacked pixels) shown by KernelPanic for codes 1 and 2.
std::string_view PanicPicture(std::int32_t code);

void DebugLog(System& system, std::string_view message);
[[noreturn]] void KernelPanic(System& system, std::int32_t code);
[[noreturn]] void KernelPanicMessage(System& system, std::string_view reason);

}  // namespace keplets
