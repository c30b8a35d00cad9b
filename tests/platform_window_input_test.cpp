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

// The plain form: every row compared on its own, pitch padding included.
RowSpan ChangedRowsOneByOne(const Image& screen, const std::vector<std::uint8_t>& shown) {
  if (shown.size() != screen.pixels.size()) return RowSpan{0, screen.height - 1};
  RowSpan span{screen.height, -1};
  for (std::int32_t y = 0; y < screen.height; ++y) {
    const std::size_t at = std::size_t(y) * std::size_t(screen.rowPitch);
    const bool same = std::equal(screen.pixels.begin() + std::ptrdiff_t(at),
                                 screen.pixels.begin() + std::ptrdiff_t(at) + screen.rowPitch,
                                 shown.begin() + std::ptrdiff_t(at));
    if (same) continue;
    span.first = std::min(span.first, y);
    span.last = y;
  }
  return span.Empty() ? RowSpan{} : span;
}

TEST(TakeChangedRows, MatchesARowByRowComparisonAndLeavesTheCopyEqual) {
  std::mt19937 random(14);
  for (int round = 0; round < 300; ++round) {
    const auto width = std::int32_t(1 + random() % 40);
    const auto height = std::int32_t(1 + random() % 30);
    Image screen;
    ASSERT_TRUE(InitImage(screen, width, height, random() % 2 == 0 ? 4 : 2, 0xFF000000));
    std::vector<std::uint8_t> shown;
    // No picture shown yet, or one of another size: every row.
    if (random() % 4 == 0) shown.resize(screen.pixels.size() / 2 + 1);
    EXPECT_EQ(TakeChangedRows(screen, shown), (RowSpan{0, height - 1}));
    EXPECT_EQ(shown, screen.pixels);
    for (int step = 0; step < 5; ++step) {
      // Between none and a few pixels change, anywhere; some to what they were.
      const int changes = int(random() % 4);
      for (int c = 0; c < changes; ++c) {
        const auto y = std::int32_t(random() % std::uint32_t(height));
        const auto x = std::size_t(random() % std::uint32_t(width * screen.bytesPerPixel));
        screen.Row(y)[x] = std::uint8_t(random() % 3);
      }
      const RowSpan expected = ChangedRowsOneByOne(screen, shown);
      EXPECT_EQ(TakeChangedRows(screen, shown), expected) << "round " << round << " step " << step;
      EXPECT_EQ(shown, screen.pixels);
    }
  }
}

}  // namespace
}  // namespace keplets
