// Text as the whole system treats it: bytes, where a blank is the space
// (byte 32) and letter case is that of A to Z only. Names are compared
// without regard to case by lower-casing both sides with these.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace keplets {

// a == b, with no call for texts of 8 to 16 bytes (such as the time of day,
// which the main loop compares on every pass): two overlapping words.
inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() < 8 || a.size() > 16) return a == b;
  std::uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&a1, a.data() + a.size() - 8, 8);
  std::memcpy(&b1, b.data() + b.size() - 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// A to Z become a to z; every other byte stays.
constexpr char LowerCaseByte(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// In the header: the variable store lower-cases every name it is given.
inline void LowerCaseInPlace(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = LowerCaseByte(c);
}
std::string LowerCase(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Spaces (byte 32) removed at both ends, nothing else.
std::string_view TrimBlanks(std::string_view text);
// Spaces removed at the start only.
std::string_view TrimLeadingBlanks(std::string_view text);

}  // namespace keplets
