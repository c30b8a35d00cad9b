// Text as the whole system treats it: bytes, where a blank is the space
// (byte 32) and letter case is that of A to Z only. Names are compared
// without regard to case by lower-casing both sides with these.
#pragma once

#include <string>
#include <string_view>

namespace keplets {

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
