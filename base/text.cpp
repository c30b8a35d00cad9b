/*
 * Lower-cases into a new string, compares without copying, and trims by returning views into the
 * caller's bytes, which must outlive the result.
 */
#include "base/text.h"

namespace keplets {

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  LowerCaseInPlace(lower);
  return lower;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerCaseByte(a[i]) != LowerCaseByte(b[i])) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  text = TrimLeadingBlanks(text);
  const auto last = text.find_last_not_of(' ');
  // An all-blank text is already empty here, so npos gives an empty view; "ab " has last 1 and
  // keeps 2 bytes.
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace keplets
