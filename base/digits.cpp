/*
 * Splits ampersand-prefixed text into a base and the unchecked rest, and reads leading digits into
 * a capped number.
 */
#include "base/digits.h"

namespace keplets {

std::uint64_t ReadDigits(std::string_view text, int base, std::uint64_t limit) {
  const auto b = static_cast<std::uint64_t>(base);
  std::uint64_t value = 0;
  ForEachDigit(text, base, [&](int d) {
    const auto digit = static_cast<std::uint64_t>(d);
    // Tested before multiplying, so nothing overflows: at limit 255, base 10, value 25, digit 6
    // finds 25 > 24 and yields 255. The limit must not be below a digit.
    value = value > (limit - digit) / b ? limit : value * b + digit;
  });
  return value;
}

std::optional<AmpersandNumber> LetteredAmpersandNumber(std::string_view text) {
  if (text.size() < 2 || text[0] != '&') return std::nullopt;
  switch (text[1]) {
    case 'H':
    case 'h':
      return AmpersandNumber{16, text.substr(2)};
    case 'O':
    case 'o':
      return AmpersandNumber{8, text.substr(2)};
    case 'B':
    case 'b':
      return AmpersandNumber{2, text.substr(2)};
    default:
      return std::nullopt;
  }
}

std::optional<AmpersandNumber> OctalDefaultAmpersandNumber(std::string_view text) {
  if (text.empty() || text[0] != '&') return std::nullopt;
  // Tried first, or "&H1F" would become octal "H1F", which reads as 0.
  if (const auto lettered = LetteredAmpersandNumber(text)) return lettered;
  return AmpersandNumber{8, text.substr(1)};
}

}  // namespace keplets
