#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window_input.h"

namespace keplets {
namespace {

TEST(KeysForBrowserKey, TheWindowBuildsKeyTexts) {
  struct Case {
    const char* key;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Enter", {"\r"}},
      {"Backspace", {"\b"}},
      {"Tab", {"\t"}},
      {"Escape", {"\x1b"}},
      {"F1", {"\xFF\x3B"}},
      {"F4", {"\xFF\x3E"}},
      {"F12", {"\xFF\x86"}},
      {"ArrowUp", {"\xFF\x48"}},
      {"Delete", {"\xFF\x53"}},
      {"*", {"*"}},
      {"a", {"a"}},
      {" ", {" "}},
      {"\xC3\xA9", {"\x82"}},    // e acute in code page 437
      {"\xE2\x82\xAC", {}},      // the euro sign has no byte there
      {"\xF0\x9F\x98\x80", {}},  // nor has an emoji
      {"Shift", {}},             // names of keys that type nothing
      {"Dead", {}},
      {"F13", {}},
      {"", {}},
      {"ab", {}},            // never two keys from one event
      {"\xE2\x86\x90", {}},  // an arrow symbol must not act as a control key
  };
  for (const Case& c : cases) EXPECT_EQ(KeysForBrowserKey(c.key), c.expected) << c.key;
}

TEST(LatchedButtons, APressBetweenTwoPollsIsSeenOnce) {
  LatchedButtons buttons;
  EXPECT_EQ(buttons.Poll(), 0);
  // Down and up again before the poll: seen down once, then up.
  buttons.Press(1);
  buttons.Release(1);
  EXPECT_EQ(buttons.Poll(), 1);
  EXPECT_EQ(buttons.Poll(), 0);
  // Held: down at every poll until released.
  buttons.Press(2);
  EXPECT_EQ(buttons.Poll(), 2);
  buttons.Press(1);
  EXPECT_EQ(buttons.Poll(), 3);
  buttons.Release(2);
  EXPECT_EQ(buttons.Poll(), 1);
  buttons.Clear();
  EXPECT_EQ(buttons.Poll(), 0);
}

}  // namespace
}  // namespace keplets
