// The damage region: its rectangles themselves, and a copy of the screen kept
// up to date from the rows written alone against the screen itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/region.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

// Rows first to end - 1 across a screen 100 wide.
struct Span {
  std::int32_t first = 0;
  std::int32_t end = 0;
};

PixelRect Band(const Span& s) { return PixelRect{0, s.first, 100, s.end}; }

std::vector<PixelRect> Sorted(const Region& region) {
  std::vector<PixelRect> rects(region.begin(), region.end());
  std::sort(rects.begin(), rects.end(), [](const PixelRect& a, const PixelRect& b) {
    return std::tie(a.top, a.left) < std::tie(b.top, b.left);
  });
  return rects;
}

TEST(Region, JoinsWhatTouchesAndStaysWithinItsRects) {
  struct Case {
    const char* what;
    std::vector<Span> added;
    std::vector<Span> expected;
  };
  const Case cases[] = {
      {"nothing for an empty span", {{5, 5}, {7, 3}}, {}},
      {"apart stay apart", {{20, 30}, {0, 10}}, {{0, 10}, {20, 30}}},
      {"side by side join", {{0, 10}, {10, 20}}, {{0, 20}}},
      {"one over several", {{0, 2}, {4, 6}, {8, 10}, {1, 9}}, {{0, 10}}},
      {"inside changes nothing", {{0, 100}, {10, 20}}, {{0, 100}}},
      {"cut to the bounds", {{-5, 3}, {190, 300}}, {{0, 3}, {190, 200}}},
      {"past the limit the nearest two join",
       {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}, {70, 71}, {73, 74}},
       {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}, {70, 74}}},
  };
  for (const Case& c : cases) {
    Region region(PixelRect{0, 0, 100, 200});
    for (const Span& s : c.added) region.Add(Band(s));
    std::vector<PixelRect> expected;
    for (const Span& s : c.expected) expected.push_back(Band(s));
    EXPECT_EQ(Sorted(region), expected) << c.what;
  }
  // Rectangles that overlap become the one holding both; those that only
  // meet at a corner or along part of an edge stay apart.
  Region region(PixelRect{0, 0, 100, 100});
  region.Add(PixelRect{0, 0, 10, 10});
  region.Add(PixelRect{5, 5, 20, 20});
  region.Add(PixelRect{20, 20, 30, 30});
  region.Add(PixelRect{30, 25, 40, 40});
  EXPECT_EQ(Sorted(region),
            (std::vector<PixelRect>{{0, 0, 20, 20}, {20, 20, 30, 30}, {30, 25, 40, 40}}));
}

TEST(Region, CopyFromTheWrittenRowsEqualsTheScreen) {
  for (const bool tracking : {true, false}) {
    testing::MirroringPlatform platform;
    Shortcuts shortcuts;
    shortcuts.Set(Shortcuts::kWrittenRows, tracking);
    platform.UseShortcuts(&shortcuts);
    platform.SetScreenMode(640, 480, 32, 2, 1);
    std::mt19937 random(tracking ? 1 : 2);
    const auto pick = [&](int n) { return int(random() % std::uint32_t(n)) - n / 4; };
    auto image = platform.CreateImage(120, 90, 0xFF336699);
    platform.DrawLine(image.get(), 0, 0, 119, 89, 0xFFFFFFFF, Shape::Line);
    for (int step = 0; step < 2000; ++step) {
      const Colour colour = 0xFF000000u | std::uint32_t(random());
      // Screen drawing alone or in batches; image drawing writes no screen row.
      const bool batch = random() % 4 == 0;
      if (batch) platform.LockScreen();
      for (int i = 0; i < (batch ? 3 : 1); ++i) {
        switch (random() % 6) {
          case 0:
            platform.DrawText(nullptr, pick(800), pick(600), "rows", colour);
            break;
          case 1:
            platform.PutImage(nullptr, pick(800), pick(600), image.get());
            break;
          case 2:
            platform.PutImageArea(nullptr, pick(800), pick(600), image.get(),
                                  PixelRect{pick(120), pick(90), pick(200), pick(200)});
            break;
          case 3:
            platform.DrawLine(image.get(), pick(150), pick(120), pick(150), pick(120), colour,
                              Shape::FilledBox);
            break;
          default:
            platform.DrawLine(nullptr, pick(800), pick(600), pick(800), pick(600), colour,
                              Shape(random() % 3));
            break;
        }
      }
      if (batch) platform.UnlockScreen(-1, -1);
      if (step == 1000) platform.SetScreenMode(800, 600, 32, 2, 1);
      ASSERT_TRUE(platform.Mirror().pixels == platform.Screen()->pixels)
          << "step " << step << (tracking ? ", tracking on" : ", tracking off");
    }
  }
}

// The headless backend shows nothing and keeps no rows.
class PlainPlatform : public HeadlessPlatform {
 public:
  bool KeepsRows() const { return !RegionWritten().Empty(); }
};

TEST(Region, HeadlessKeepsNone) {
  PlainPlatform platform;
  platform.SetScreenMode(640, 480, 32, 2, 1);
  platform.DrawLine(nullptr, 0, 0, 639, 479, 0xFFFFFFFF, Shape::FilledBox);
  EXPECT_FALSE(platform.KeepsRows());
}

}  // namespace
}  // namespace keplets
