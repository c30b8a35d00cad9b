// The rows of the screen written since its picture was last shown: the spans
// themselves, and a copy of the screen kept up to date from those rows alone
// against the screen itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/written_rows.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using Span = WrittenRows::Span;

// A span runs from its first row up to, but not including, its end, so {0, 10} and {10, 20} touch
// and join, while {7, 3} holds nothing. The last case adds nine spans and keeps eight: the gap
// from 71 to 73 is the smallest, so those two become {70, 74}. Rows 71 and 72 are then included
// although nobody wrote them, which costs some copying but loses no written row.
TEST(WrittenRows, JoinsWhatTouchesAndStaysWithinItsSpans) {
  struct Case {
    const char* what;
    std::vector<Span> added;
    std::vector<Span> expected;
  };
  const Case cases[] = {
      {"nothing for an empty span", {{5, 5}, {7, 3}}, {}},
      {"apart stay apart, in order", {{20, 30}, {0, 10}}, {{0, 10}, {20, 30}}},
      {"side by side join", {{0, 10}, {10, 20}}, {{0, 20}}},
      {"one over several", {{0, 2}, {4, 6}, {8, 10}, {1, 9}}, {{0, 10}}},
      {"inside changes nothing", {{0, 100}, {10, 20}}, {{0, 100}}},
      {"past the limit the nearest two join",
       {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}, {70, 71}, {73, 74}},
       {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}, {70, 74}}},
  };
  for (const Case& c : cases) {
    WrittenRows rows;
    for (const Span& s : c.added) rows.Add(s.first, s.end);
    EXPECT_EQ(rows.Spans(), c.expected) << c.what;
  }
}

// The mirror must equal the screen after every step, whether change tracking is on or off.
TEST(WrittenRows, CopyFromTheWrittenRowsEqualsTheScreen) {
  for (const bool tracking : {true, false}) {
    testing::MirroringPlatform platform;
    platform.SetChangeTracking(tracking);
    platform.SetScreenMode(640, 480, 32, 2, 1);
    std::mt19937 random(tracking ? 1 : 2);
    const auto pick = [&](int n) { return int(random() % std::uint32_t(n)) - n / 4; };
    auto image = platform.CreateImage(120, 90, 0xFF336699);
    platform.DrawLine(image.get(), 0, 0, 119, 89, 0xFFFFFFFF, Shape::Line);
    for (int step = 0; step < 2000; ++step) {
      const Colour colour = 0xFF000000u | std::uint32_t(random());
      // Screen drawing alone or in batches; image drawing writes no screen row.
      const bool batch = random() % 4 == 0;
      // A batch makes three drawings between lock and unlock; the comparison comes after the
      // unlock, not in between.
      if (batch) platform.LockScreen();
      for (int i = 0; i < (batch ? 3 : 1); ++i) {
        // Cases 0 to 3 come up once in six each, and the default takes the other two values. Case
        // 3 changes the image, so later copies of it bring new pixels to the screen.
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
      // Changes the screen's size halfway, so the mirror has to follow to the new size as well.
      if (step == 1000) platform.SetScreenMode(800, 600, 32, 2, 1);
      // Compared with == inside ASSERT_TRUE so that a failure prints the step and not two whole
      // pixel arrays.
      ASSERT_TRUE(platform.Mirror().pixels == platform.Screen()->pixels)
          << "step " << step << (tracking ? ", tracking on" : ", tracking off");
    }
  }
}

// The headless backend shows nothing and keeps no rows.
class PlainPlatform : public HeadlessPlatform {
 public:
  bool KeepsRows() const { return !RowsWritten().Empty(); }
};

// The box covers all 480 rows, so a backend that kept written rows would have some to show.
TEST(WrittenRows, HeadlessKeepsNone) {
  PlainPlatform platform;
  platform.SetScreenMode(640, 480, 32, 2, 1);
  platform.DrawLine(nullptr, 0, 0, 639, 479, 0xFFFFFFFF, Shape::FilledBox);
  EXPECT_FALSE(platform.KeepsRows());
}

}  // namespace
}  // namespace keplets
