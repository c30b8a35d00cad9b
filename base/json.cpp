#include "base/json.h"

#include <cstdint>
#include <cstdio>

namespace keplets {

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = std::uint8_t(c);
    if (b == '"') {
      out += "\\\"";
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(b));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

}  // namespace keplets
