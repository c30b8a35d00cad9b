// Composition of only what changed, against the whole composition: the same
// random steps through the main loop with the tracking of changes on and off,
// the screens compared after every pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "assembly/assembler.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/bmp.h"
#include "platform/headless_backend.h"
#include "tests/support/desktop_system.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

// Draws where the mouse is: a box into its own Keplet, a line into the
// Desktop image and text into a name no Keplet has, which lands on the screen.
constexpr const char* kPainter = R"(
main:
    PACE burst
    DIMINT x
    DIMINT y
    DIMINT x2
    DIMINT y2
    DIMINT w
    DIMINT h
    DIMINT colour
    DIMSTR title
    DIMSTR win
    DIMSTR desk
    DIMSTR nowhere
    DIMSTR line
    LET x 300
    LET y 200
    LET w 240
    LET h 180
    LET title Painter
    LET win Painter
    LET desk Desktop
    LET nowhere Nowhere
    LET line "paint"
    KOPEN x y w h title win
    JUMP loop
loop:
    PACE burst
    ADD colour colour 77777
    INK colour
    LET x System.OS.Mouse.X
    LET y System.OS.Mouse.Y
    SUB x x 300
    SUB y y 210
    ADD x2 x 15
    ADD y2 y 15
    SHAPE fill win x y x2 y2
    LET x System.OS.Mouse.Y
    LET y System.OS.Mouse.X
    SHAPE line desk x y x2 y2
    TEXT x y line nowhere
    JUMP loop
)";

// A picture of the given size in stripes and boxes, as a BMP file.
std::string Wallpaper(std::int32_t width, std::int32_t height, std::mt19937& random) {
  Image picture;
  InitImage(picture, width, height, 4, 0xFF204060);
  for (int i = 0; i < 20; ++i) {
    const auto x = std::int32_t(random() % std::uint32_t(width));
    const auto y = std::int32_t(random() % std::uint32_t(height));
    DrawLine(picture, x, y, x + 90, y + 60, 0xFF000000u | std::uint32_t(random()),
             Shape::FilledBox);
  }
  return EncodeScreenBitmap(picture);
}

class Twin {
 public:
  // With the tracking of changes on or off, and those shortcuts off.
  explicit Twin(bool tracking, std::uint32_t off = 0) {
    platform.UseVirtualClock(10);
    platform.FixSeed(3);
    system.shortcuts.Set(Shortcuts::kWholeComposition, tracking);
    system.shortcuts.Set(off, false);
  }
  // Its "window" copies only the rows written, as the window backend does.
  testing::MirroringPlatform platform;
  System system{platform};
};

// One random step, the same for both systems: the choices come from a copy
// of the same generator.
class Steps {
 public:
  explicit Steps(std::uint32_t seed) : random_(seed) {}

  void Apply(std::mt19937 random, System& system, HeadlessPlatform& platform) {
    const auto pick = [&](std::uint32_t n) { return std::int32_t(random() % n); };
    const auto coordinate = [&] { return pick(1100) - 150; };
    KepletTable& table = system.keplets;
    const std::int32_t highest = table.HighestIndex();
    switch (pick(14)) {
      case 0:
      case 1:
      case 2: {  // draw into an image DC by name, or onto the screen
        std::string name = highest > 0 && pick(4) != 0
                               ? table.At(1 + pick(std::uint32_t(highest))).name
                               : (pick(2) == 0 ? "Desktop" : "no such image");
        Image* image = ImageDCForDrawing(system, name);
        const Colour colour = 0xFF000000u | std::uint32_t(random());
        if (pick(3) == 0)
          platform.DrawText(image, pick(400) - 20, pick(300) - 20, "change", colour);
        else
          platform.DrawLine(image, pick(400) - 20, pick(300) - 20, pick(400) - 20, pick(300) - 20,
                            colour, Shape(pick(3)));
        break;
      }
      case 3: {  // a new Keplet, now and then of a name that exists already
        const std::int32_t x = coordinate(), y = coordinate();
        std::string name = highest > 0 && pick(3) == 0
                               ? table.At(1 + pick(std::uint32_t(highest))).name
                               : "k" + std::to_string(highest + 1);
        if (highest < 12)
          CreateKeplet(system, x, y, x + 20 + pick(300), y + 20 + pick(250), name,
                       pick(4) == 0 ? kNoTitle : "Title");
        break;
      }
      case 4: {  // a control, or a change of one
        if (highest < 1) break;
        const std::int32_t k = 1 + pick(std::uint32_t(highest));
        const std::string name = "c" + std::to_string(pick(3));
        const std::int32_t types[] = {kButton, kCheckBox, kScrollBar, kProgressBar};
        CreateControl(system, k, 0, name, types[pick(4)]);
        for (const char* property : {"x", "y", "width", "height", "value"})
          SetControlProperty(system, k, name, property, std::to_string(pick(120)));
        SetControlProperty(system, k, name, "text", "OK go");
        SetControlProperty(system, k, name, "visible", "1");
        SetControlProperty(system, k, name, "enabled", std::to_string(pick(2)));
        break;
      }
      case 5:  // show or hide
        if (highest >= 1)
          SetKepletProperty(system, 1 + pick(std::uint32_t(highest)), "visible",
                            pick(3) == 0 ? "0" : "1");
        break;
      case 6:  // raise, as a click does, without a redraw
        if (highest >= 1) ActivateKeplet(system, 1 + pick(std::uint32_t(highest)));
        break;
      case 7:  // a mode change now and then
        if (pick(6) == 0) platform.QueueKey(std::string{char(0xFF), char(59 + pick(4))});
        break;
      default:  // the mouse moves, presses and lets go: clicks and drags
        platform.SetMouse(coordinate(), coordinate(), pick(3) == 0 ? 1 : 0);
        break;
    }
  }

  std::mt19937 Next() {
    std::mt19937 copy = random_;
    random_.discard(64);
    return copy;
  }

 private:
  std::mt19937 random_;
};

void InstallApps() {
  for (const auto& entry : std::filesystem::directory_iterator(KEPLETS_BINARY_DIR "/run/apps"))
    std::filesystem::copy_file(entry.path(),
                               std::filesystem::path("apps") / entry.path().filename());
  const kps::Assembly painter = kps::Assemble(kPainter);
  ASSERT_TRUE(painter.Succeeded());
  WriteFile("apps/painter.kps", painter.bytes);
}

// Wallpapers of every kind of size: none, smaller than every mode, between
// the modes, as large as the Desktop image and larger.
struct WallpaperSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
const WallpaperSize kWallpapers[] = {{0, 0}, {300, 200}, {900, 700}, {1280, 1024}, {1500, 1100}};

TEST(ChangeTracking, SameScreenAsWholeCompositionAfterEveryPass) {
  for (std::uint32_t round = 0; round < std::size(kWallpapers); ++round) {
    const WallpaperSize size = kWallpapers[round];
    SCOPED_TRACE("wallpaper " + std::to_string(size.width) + " x " + std::to_string(size.height));
    ScratchFolder folder;
    std::filesystem::create_directories("apps");
    InstallApps();
    std::mt19937 pictures(round);
    if (size.width > 0)
      WriteFile("images/cupcake.bmp", Wallpaper(size.width, size.height, pictures));
    // The shell, and the painter in its place in every other round.
    if (round % 2 == 1)
      std::filesystem::copy_file("apps/painter.kps", "apps/shell.kps",
                                 std::filesystem::copy_options::overwrite_existing);

    // Tracked, painting each pixel once from the top or every Keplet in turn,
    // and looking for changes on a still screen too, or on one that shows
    // controls, or at every control of a picture.
    // And walking every Keplet for its changes, or that and looking on a still
    // screen.
    Twin tracked(true), bottomFirst(true, Shortcuts::kPaintOnce), plain(false),
        looking(true, Shortcuts::kStillScreens), lookingAtControls(true, Shortcuts::kStillControls),
        lookingAtEach(true, Shortcuts::kControlEdits), walking(true, Shortcuts::kChangedKeplets),
        walkingAndLooking(true, Shortcuts::kChangedKeplets | Shortcuts::kStillScreens);
    Twin* twins[] = {&tracked,           &bottomFirst,   &plain,   &looking,
                     &lookingAtControls, &lookingAtEach, &walking, &walkingAndLooking};
    for (Twin* twin : twins) StartUp(twin->system);
    Steps steps(round * 7919u + 1u);
    for (int pass = 1; pass <= 600; ++pass) {
      const int count = pass % 5 == 0 ? 3 : 1;
      for (int i = 0; i < count; ++i) {
        const std::mt19937 choice = steps.Next();
        for (Twin* twin : twins) steps.Apply(choice, twin->system, twin->platform);
      }
      for (Twin* twin : twins) RunPass(twin->system);
      const Image* a = tracked.platform.Screen();
      const Image* b = plain.platform.Screen();
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(a->width, b->width) << "pass " << pass;
      ASSERT_EQ(a->height, b->height) << "pass " << pass;
      ASSERT_TRUE(a->pixels == b->pixels) << "the screens differ after pass " << pass;
      ASSERT_TRUE(bottomFirst.platform.Screen()->pixels == b->pixels)
          << "painting bottom first differs after pass " << pass;
      ASSERT_TRUE(looking.platform.Screen()->pixels == b->pixels)
          << "looking for changes on a still screen differs after pass " << pass;
      ASSERT_TRUE(looking.platform.Mirror().pixels == tracked.platform.Mirror().pixels)
          << "the rows written differ from looking for changes after pass " << pass;
      ASSERT_TRUE(lookingAtControls.platform.Screen()->pixels == b->pixels)
          << "looking for changes on a screen with controls differs after pass " << pass;
      ASSERT_TRUE(lookingAtControls.platform.Mirror().pixels == tracked.platform.Mirror().pixels)
          << "the rows written differ from looking at the controls after pass " << pass;
      ASSERT_TRUE(lookingAtEach.platform.Screen()->pixels == b->pixels)
          << "looking at every control of a picture differs after pass " << pass;
      ASSERT_TRUE(lookingAtEach.platform.Mirror().pixels == tracked.platform.Mirror().pixels)
          << "the rows written differ from looking at every control after pass " << pass;
      for (Twin* twin : {&walking, &walkingAndLooking}) {
        ASSERT_TRUE(twin->platform.Screen()->pixels == b->pixels)
            << "walking every Keplet differs after pass " << pass;
        ASSERT_TRUE(twin->platform.Mirror().pixels == tracked.platform.Mirror().pixels)
            << "the rows written differ from walking every Keplet after pass " << pass;
      }
      ASSERT_TRUE(tracked.platform.Mirror().pixels == a->pixels)
          << "the rows written miss a change after pass " << pass;
    }
  }
}

// The Desktop entry over a screen whose "window" copies only the rows
// written, the whole Desktop shown once so that every row has been written.
struct MirroredDesktop {
  MirroredDesktop() {
    platform.UseVirtualClock(10);
    platform.FixSeed(1);
    platform.SeedRandom();
    platform.SetScreenMode(800, 600, 32, 2, 1);
    std::string desktop = "Desktop";
    CreateImageDC(system, desktop, 1280, 1024);
    RedrawDesktop(system);
  }
  testing::MirroringPlatform platform;
  System system{platform};
};

TEST(ChangeTracking, PaintingOnceFromTheTopMatchesPaintingEveryKepletInTurn) {
  // Up to 300 small or large Keplets, scattered, or opened beneath a stack of
  // them at nearly one place; some of a name that exists already, drawn
  // into, raised, hidden and moved at random: the region cut by hundreds of
  // covers, beyond what it cuts one by one, and the topmost Keplet's cover
  // changing under the Keplets beneath.
  for (std::uint32_t round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool stacked = round == 4;
    // Also walking every Keplet for its changes, and switching between that
    // and looking only at the changed ones at random.
    MirroredDesktop once, inTurn, whole, looking, lookingAtControls, lookingAtEach, walking,
        switching;
    inTurn.system.shortcuts.Set(Shortcuts::kPaintOnce, false);
    whole.system.shortcuts.Set(Shortcuts::kWholeComposition, false);
    looking.system.shortcuts.Set(Shortcuts::kStillScreens, false);
    lookingAtControls.system.shortcuts.Set(Shortcuts::kStillControls, false);
    lookingAtEach.system.shortcuts.Set(Shortcuts::kControlEdits, false);
    walking.system.shortcuts.Set(Shortcuts::kChangedKeplets, false);
    MirroredDesktop* systems[] = {&once,          &inTurn,  &whole,    &looking, &lookingAtControls,
                                  &lookingAtEach, &walking, &switching};
    std::mt19937 random(round + 100);
    std::mt19937 switches(round);
    for (int step = 0; step < 1500; ++step) {
      const std::mt19937 choice = random;
      random.discard(16);
      switching.system.shortcuts.Set(Shortcuts::kChangedKeplets, switches() % 5 != 0);
      for (MirroredDesktop* each : systems) {
        std::mt19937 r = choice;
        const auto pick = [&](std::uint32_t n) { return std::int32_t(r() % n); };
        System& system = each->system;
        const KepletTable& table = system.keplets;
        const std::int32_t highest = table.HighestIndex();
        const std::int32_t k = highest > 0 ? 1 + pick(std::uint32_t(highest)) : 0;
        switch (pick(8)) {
          case 0:
          case 1: {
            const std::int32_t x = stacked ? 100 + pick(12) : pick(860) - 40;
            const std::int32_t y = stacked ? 80 + pick(12) : pick(660) - 40;
            const std::int32_t size = stacked          ? 120 + pick(100)
                                      : round % 2 == 0 ? 4 + pick(40)
                                                       : 60 + pick(200);
            std::string name =
                k > 0 && pick(5) == 0 ? table.At(k).name : "k" + std::to_string(step);
            if (highest < 300)
              CreateKeplet(system, x, y, x + size, y + size / 2 + pick(30), name,
                           pick(3) == 0 ? kNoTitle : "T");
            break;
          }
          case 2:
          case 3: {
            if (k == 0) break;
            std::string name = table.At(k).name;
            each->platform.DrawLine(ImageDCForDrawing(system, name), pick(30), pick(30), pick(60),
                                    pick(60), 0xFF000000u | std::uint32_t(r()), Shape(pick(3)));
            break;
          }
          case 4:
            if (k > 0) ActivateKeplet(system, k);
            break;
          case 5:
            if (k > 0) SetKepletProperty(system, k, "visible", pick(4) == 0 ? "0" : "1");
            break;
          case 6:
            if (k > 0) {
              CaptionAt(system, table.At(k).x1 + 2, table.At(k).y1 + 2);
              DragStep(system, pick(800), pick(600), true);
            }
            break;
          default:
            if (k > 0) {
              const std::string control = "c" + std::to_string(pick(2));
              CreateControl(system, k, 0, control, kProgressBar);
              for (const char* property : {"width", "value", "visible", "enabled"})
                SetControlProperty(system, k, control, property, std::to_string(1 + pick(60)));
            }
            break;
        }
        ComposeKeplets(system);
        if (system.kernel.redraw != 0 && pick(2) == 0) {
          RedrawDesktop(system);
          system.kernel.redraw = 0;
        }
      }
      const auto& expected = whole.platform.Screen()->pixels;
      ASSERT_TRUE(once.platform.Screen()->pixels == expected) << "painted once, step " << step;
      ASSERT_TRUE(inTurn.platform.Screen()->pixels == expected) << "in turn, step " << step;
      ASSERT_TRUE(looking.platform.Screen()->pixels == expected) << "looking, step " << step;
      ASSERT_TRUE(lookingAtControls.platform.Screen()->pixels == expected)
          << "looking at controls, step " << step;
      ASSERT_TRUE(lookingAtEach.platform.Screen()->pixels == expected)
          << "looking at every control, step " << step;
      ASSERT_TRUE(walking.platform.Screen()->pixels == expected) << "walking, step " << step;
      ASSERT_TRUE(switching.platform.Screen()->pixels == expected) << "switching, step " << step;
      for (const MirroredDesktop* each : {&once, &walking, &switching})
        ASSERT_TRUE(each->platform.Mirror().pixels == expected)
            << "the rows written miss a change, step " << step;
    }
  }
}

}  // namespace
}  // namespace keplets
