// A 64-bit FNV-1a fingerprint of bytes and its text of 16 hexadecimal
// digits: how the launcher tells a changed shipped file, and a session a
// changed program file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keplets {

std::uint64_t Fingerprint(std::string_view bytes);
// Sixteen lower-case hexadecimal digits.
std::string FingerprintText(std::uint64_t fingerprint);
// Exactly sixteen hexadecimal digits, or nothing.
std::optional<std::uint64_t> ReadFingerprintText(std::string_view text);

}  // namespace keplets
