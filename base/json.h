// JSON texts built piece by piece, for the state dump and the page's
// inspector: byte texts as string literals, objects member by member, arrays.
#pragma once

#include <string>
#include <vector>

namespace keplets {

// A JSON string literal; every byte above 0x7F stands as the code point of the
// same value, so bytes round-trip.
std::string JsonString(const std::string& bytes);

// Builds one JSON object member by member.
class JsonObject {
 public:
  JsonObject& Field(const char* key, const std::string& raw) {
    text_ += first_ ? "{" : ",";
    first_ = false;
    text_ += JsonString(key) + ":" + raw;
    return *this;
  }
  JsonObject& Text(const char* key, const std::string& value) {
    return Field(key, JsonString(value));
  }
  template <typename Number>
  JsonObject& Int(const char* key, Number value) {
    return Field(key, std::to_string(value));
  }
  std::string Done() { return first_ ? "{}" : text_ + "}"; }

 private:
  std::string text_;
  bool first_ = true;
};

// The items, each already JSON, as an array.
std::string JsonArray(const std::vector<std::string>& items);

}  // namespace keplets
