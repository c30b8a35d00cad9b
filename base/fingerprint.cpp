#include "base/fingerprint.h"

#include "base/digits.h"

namespace keplets {

std::uint64_t Fingerprint(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= std::uint8_t(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string FingerprintText(std::uint64_t fingerprint) {
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, fingerprint >>= 4)
    text[std::size_t(i)] = "0123456789abcdef"[fingerprint & 15];
  return text;
}

std::optional<std::uint64_t> ReadFingerprintText(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  if (ForEachDigit(text, 16, [&](int digit) { value = value * 16 + std::uint64_t(digit); }) != 16)
    return std::nullopt;
  return value;
}

}  // namespace keplets
