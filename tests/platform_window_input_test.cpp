#include <gtest/gtest.h>

#include <array>
#include <random>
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

TEST(ButtonChanges, EachChangeIsSeenOnceWhereItHappened) {
  ButtonChanges buttons;
  EXPECT_FALSE(buttons.Next());
  // Down and up again before the poll: down once at the press, then up at the
  // release; a move between them cannot carry the press. A second click
  // before the polls counts as a second.
  buttons.Record(1, true, 10, 20);
  buttons.Record(1, false, 30, 40);
  buttons.Record(1, true, 50, 60);
  buttons.Record(1, false, 50, 60);
  const std::vector<std::array<std::int32_t, 3>> expected = {
      {1, 10, 20}, {0, 30, 40}, {1, 50, 60}, {0, 50, 60}};
  for (const auto& [down, x, y] : expected) {
    const auto change = buttons.Next();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->buttons, down);
    EXPECT_EQ(change->x, x);
    EXPECT_EQ(change->y, y);
  }
  EXPECT_FALSE(buttons.Next());
  // Buttons held together; a release of what is not down changes nothing.
  buttons.Record(2, true, 0, 0);
  buttons.Record(1, true, 0, 0);
  buttons.Record(1, false, 0, 0);
  buttons.Record(1, false, 0, 0);
  EXPECT_EQ(buttons.Down(), 2);
  for (const std::int32_t down : {2, 3, 2}) EXPECT_EQ(buttons.Next()->buttons, down);
  EXPECT_FALSE(buttons.Next());
  // A backlog past the limit is dropped: the state stands.
  for (std::size_t i = 0; i < ButtonChanges::kLimit + 3; ++i) buttons.Record(1, i % 2 == 0, 0, 0);
  std::size_t seen = 0;
  while (buttons.Next()) ++seen;
  EXPECT_LT(seen, ButtonChanges::kLimit + 3);
  buttons.Clear();
  EXPECT_EQ(buttons.Down(), 0);
  EXPECT_FALSE(buttons.Next());
}

// The page polls the pointer every pass; the mapping it remembers must give
// what WindowToScreen gives, whichever of its inputs changed (the point, the
// picture's place or size, the mode), and so must its plain twin.
TEST(PointerMapping, GivesWhatWindowToScreenGivesForAnyInputs) {
  std::mt19937 random(1919);
  const auto pick = [&](std::initializer_list<std::int32_t> values) {
    return values.begin()[random() % values.size()];
  };
  for (const bool remember : {true, false}) {
    PointerMapping mapping;
    PictureRect picture{0, 0, 800, 600};
    std::int32_t width = 800, height = 600, x = 0, y = 0;
    for (int poll = 0; poll < 20000; ++poll) {
      // Mostly the same inputs again, as between moves; now and then one of them changes.
      switch (random() % 12) {
        case 0:
          x = pick({0, 1, -1, 399, 799, 800, 1599, INT32_MIN, INT32_MAX});
          if (x != INT32_MIN && x != INT32_MAX) x += std::int32_t(random() % 3) - 1;
          break;
        case 1:
          y = std::int32_t(random() % 2000) - 500;
          break;
        case 2:
          picture = PictureRect{pick({0, -3, 50}), pick({0, 7, -40}), pick({800, 1600, 0, 1, 533}),
                                pick({600, 1200, 0, -1, 400})};
          break;
        case 3:
          width = pick({800, 640, 0, 1024});
          height = pick({600, 480, 768, -2});
          break;
        default:
          break;
      }
      ASSERT_EQ(mapping.Map(picture, width, height, x, y, remember),
                WindowToScreen(picture, width, height, x, y))
          << remember << " poll " << poll;
    }
  }
}

}  // namespace
}  // namespace keplets
