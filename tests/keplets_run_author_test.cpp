// What keplets-run gives app authors: the trace, the watch, PNG screenshots
// at chosen passes and GIF recordings, read back by independent decoders
// (libpng, giflib, ImageMagick).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assembly/assembler.h"
#include "keplets_run/pictures.h"
#include "platform/bmp.h"
#include "tests/support/run_process.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::Lines;
using testing::Outcome;
using testing::ReadFile;
using testing::RunCommand;
using testing::RunKepletsRun;
using testing::ScratchFolder;
using testing::WriteFile;

bool HasImageMagick() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// A shell of a few lines: a Keplet at (100, 100) with a button that counts.
constexpr const char* kCounter = R"(main:
    PACE burst
    DIMINT n
    DIMSTR win
    DIMINT at
    LET at 100
    LET win W
    KOPEN at at at at win win
    CNEW W Go button
    CSET W Go width 50
    CSET W Go height 20
    CSET W Go visible 1
    CSET W Go enabled 1
    LET ghost 1                 ; no DIMSTR: the write is lost
    JUMP wait
wait:
    HOLD
Go_Click():
    ADD n n 1
    JUMP wait
)";

void InstallShell(const std::string& source) {
  kps::AssembleOptions options;
  options.silencedRules.emplace("undefined-variable");
  options.silencedRules.emplace("keplet-size");
  const kps::Assembly assembly = kps::Assemble(source, options);
  ASSERT_TRUE(assembly.Succeeded());
  WriteFile("apps/shell.kps", assembly.bytes);
}

// The button's middle on the screen: the client origin (101, 112) plus (25, 10).
constexpr const char* kTwoClicks = "5 mouse 126 122 1\n6 mouse 126 122 0\n8 mouse 126 122 1\n";

TEST(KepletsRunTrace, OneLineAnInstructionAndAHandlerStartWithItsCause) {
  ScratchFolder folder;
  InstallShell(kCounter);
  WriteFile("events.txt", kTwoClicks);
  const Outcome outcome = RunKepletsRun("--passes 8 --clock 10 --events events.txt --trace");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto lines = Lines(outcome.out);
  ASSERT_GE(lines.size(), 15u) << outcome.out;
  const std::vector<std::string> first = {
      "1\t0\t1\tPACE burst",
      "1\t0\t4\tDIMINT n\tn=\"\"",
      "1\t0\t8\tDIMSTR win\twin=\"\"",
      "1\t0\t14\tDIMINT at\tat=\"\"",
      "1\t0\t19\tLET at 100\tat=\"100\"",
  };
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(lines[i], first[i]);
  // The full name the KOPEN stores, the Keplet a CSET reaches, the lost write.
  EXPECT_EQ(lines[6].rfind("1\t0\t36\tKOPEN at at at at win win\twin=\"", 0), 0u) << lines[6];
  EXPECT_EQ(lines[7], "1\t0\t58\tCNEW W Go button\tkeplet 1");
  EXPECT_EQ(lines[12], "1\t0\t133\tLET ghost 1\tghost lost");
  EXPECT_EQ(lines[13], "1\t0\t143\tJUMP wait\tpc=150");
  EXPECT_EQ(lines[14], "2\t0\t150\tHOLD");
  const std::string out = outcome.out;
  EXPECT_NE(out.find("5\t0\tstart\tGo_Click()\tclick pc=152\n5\t0\t152\tADD n n 1\tn=\"1\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("8\t0\tstart\tGo_Click()\tclick pc=152\n8\t0\t152\tADD n n 1\tn=\"2\"\n"),
            std::string::npos);

  // Only program 1 (there is none, which standard error says), and a limit on the lines.
  const Outcome none = RunKepletsRun("--passes 8 --clock 10 --events events.txt --trace=1");
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("keplets-run: --trace=1: no program of index 1 ran an instruction"),
            std::string::npos)
      << none.err;
  EXPECT_EQ(RunKepletsRun("--passes 8 --clock 10 --trace=0").err, "");
  EXPECT_EQ(Lines(RunKepletsRun("--passes 8 --clock 10 --trace --trace-limit 3").out).size(), 3u);
}

TEST(KepletsRunTrace, WatchShowsEveryChangeWithTheOldAndNewText) {
  ScratchFolder folder;
  InstallShell(kCounter);
  WriteFile("events.txt", kTwoClicks);
  const Outcome outcome = RunKepletsRun(
      "--passes 8 --clock 10 --events events.txt --watch N --watch at --watch nothing");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // A name no program defined is told, once, at the end.
  EXPECT_EQ(outcome.err,
            "keplets-run: --watch nothing: no program defined a variable of that name in this "
            "run\n");
  EXPECT_EQ(outcome.out,
            "1\t0\twatch\tat\t\"\" -> \"100\"\n"
            "5\t0\twatch\tN\t\"\" -> \"1\"\n"
            "8\t0\twatch\tN\t\"1\" -> \"2\"\n");
  EXPECT_NE(RunKepletsRun("--watch").status, 0);
  EXPECT_NE(RunKepletsRun("--trace=x").status, 0);
}

// keplets-run's status tells a failed run from one the user ended with Escape.
TEST(KepletsRunStatus, APanicOtherThanEscapeEndsWithOne) {
  ScratchFolder folder;
  InstallShell("main:\n  DIMINT z\n  DIMSTR n\n  KOPEN z z z z n n\n  HOLD\n");
  const Outcome failed = RunKepletsRun("--passes 5 --clock 10");
  EXPECT_EQ(failed.status, 1) << failed.out;
  EXPECT_NE(failed.out.find("Unable to create an image DC!"), std::string::npos) << failed.out;
  WriteFile("events.txt", "2 key 27\n");
  InstallShell("main:\n  HOLD\n");
  const Outcome escaped = RunKepletsRun("--events events.txt --clock 10");
  EXPECT_EQ(escaped.status, 0);
  EXPECT_NE(escaped.out.find("Kernel Panic!"), std::string::npos);
}

// The guide shows the shipped shell's first passes under --trace=0 with
// --seed 1; every line of that excerpt is one the trace gives, so the guide
// follows the shell when it changes.
TEST(KepletsRunTrace, TheGuidesExcerptIsTheShellsOwnTrace) {
  const std::string guide = ReadFile(KEPLETS_SOURCE_DIR "/docs/kps.md");
  const std::string marker = "--passes 3 --trace=0 --seed 1`";
  const std::size_t at = guide.find(marker);
  ASSERT_NE(at, std::string::npos) << "the guide names the command of its excerpt";
  const std::size_t begin = guide.find("```\n", at);
  const std::size_t end = guide.find("```", begin + 4);
  ASSERT_NE(end, std::string::npos);
  const auto excerpt = Lines(guide.substr(begin + 4, end - begin - 4));
  ASSERT_GE(excerpt.size(), 5u);

  ScratchFolder folder;
  WriteFile("apps/shell.kps", ReadFile(KEPLETS_BINARY_DIR "/run/apps/shell.kps"));
  const Outcome outcome = RunKepletsRun("--passes 3 --trace=0 --seed 1");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string trace = "\n" + outcome.out;
  for (const auto& line : excerpt) {
    if (line == "...") continue;
    EXPECT_NE(trace.find("\n" + line + "\n"), std::string::npos) << line;
  }
}

std::vector<std::uint8_t> ReadPngRgb(const std::string& path, png_uint_32& width,
                                     png_uint_32& height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return {};
  width = png.width;
  height = png.height;
  return rgb;
}

TEST(KepletsRunPictures, PngAtChosenPassesHoldsTheScreenTheBmpHolds) {
  ScratchFolder folder;
  InstallShell(kCounter);
  ASSERT_EQ(RunKepletsRun("--passes 3 --clock 10 --screenshot at3.bmp").status, 0);
  const Outcome outcome =
      RunKepletsRun("--passes 9 --clock 10 --screenshot shot.PNG --screenshot-at 6,3");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists("shot.PNG"));  // only the listed passes
  EXPECT_TRUE(std::filesystem::exists("shot-6.PNG"));
  png_uint_32 width = 0, height = 0;
  const auto png = ReadPngRgb("shot-3.PNG", width, height);
  ASSERT_EQ(width, 800u);
  ASSERT_EQ(height, 600u);
  Image bmp;
  ASSERT_TRUE(InitImage(bmp, 800, 600, 4, 0));
  ASSERT_TRUE(DecodeBitmapInto(ReadFile("at3.bmp"), bmp));
  EXPECT_TRUE(png == RgbPixels(bmp));
  EXPECT_NE(RunKepletsRun("--screenshot-at 3").status, 0);  // needs a name
}

TEST(KepletsRunPictures, RecordingReadBackByImageMagick) {
  if (!HasImageMagick()) GTEST_SKIP() << "no ImageMagick";
  ScratchFolder folder;
  InstallShell(kCounter);
  // Frames after passes 1, 4, 7 and 10, each 3 passes of 10 ms: 3 centiseconds.
  const Outcome outcome = RunKepletsRun("--passes 12 --clock 10 --record rec.gif --record-every 3");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Outcome frames = RunCommand("identify -format '%T %wx%h\\n' rec.gif");
  EXPECT_EQ(frames.out, "3 800x600\n3 1x1\n3 1x1\n3 1x1\n") << frames.err;
  // Frame 0 is the whole screen: the Keplet's frame colour at its top left
  // corner, the desktop's teal beside it.
  const Outcome pixels = RunCommand(
      "convert 'rec.gif[0]' -format '%[fx:int(255*p{100,100}.r)],%[fx:int(255*p{100,100}.g)],"
      "%[fx:int(255*p{100,100}.b)] %[fx:int(255*p{99,300}.g)]' info:");
  EXPECT_EQ(pixels.out, "33,115,217 128") << pixels.err;
}

// --- The changed rectangles against whole frames -----------------------------

struct Canvas {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Decodes a GIF with giflib and paints every frame over the ones before, as
// a viewer does for frames that are not disposed of.
std::vector<Canvas> DecodeFrames(const std::string& bytes) {
  struct Source {
    const std::string* bytes;
    std::size_t at = 0;
  } source{&bytes};
  const auto read = [](GifFileType* gif, GifByteType* out, int length) {
    auto* from = static_cast<Source*>(gif->UserData);
    const std::size_t count = std::min(std::size_t(length), from->bytes->size() - from->at);
    std::copy_n(from->bytes->data() + from->at, count, out);
    from->at += count;
    return int(count);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read, &error);
  std::vector<Canvas> frames;
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return frames;
  Canvas canvas{gif->SWidth, gif->SHeight,
                std::vector<std::uint8_t>(std::size_t(gif->SWidth * gif->SHeight * 3))};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
        std::uint8_t* at = &canvas.rgb[std::size_t(((d.Top + y) * canvas.width + d.Left + x) * 3)];
        at[0] = c.Red;
        at[1] = c.Green;
        at[2] = c.Blue;
      }
    frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

TEST(GifRecording, ChangedRectanglesShowWhatWholeFramesShow) {
  std::mt19937 random(1234);
  for (int round = 0; round < 20; ++round) {
    const int width = 1 + int(random() % 40), height = 1 + int(random() % 30);
    // At most 256 colours, so that both forms are exact.
    std::vector<Colour> colours(1 + random() % 300 % 256);
    for (Colour& c : colours) c = 0xFF000000 | (random() & 0xFFFFFF);
    Image image;
    ASSERT_TRUE(InitImage(image, width, height, 4, colours[0]));
    GifRecording changed, whole(true);
    std::vector<std::vector<std::uint8_t>> shown;
    const int frameCount = 1 + int(random() % 6);
    for (int frame = 0; frame < frameCount; ++frame) {
      // A few boxes of random colours, or none: a frame may repeat the last.
      for (unsigned boxes = random() % 4; boxes > 0; --boxes)
        DrawLine(image, double(random() % unsigned(width)), double(random() % unsigned(height)),
                 double(random() % unsigned(width)), double(random() % unsigned(height)),
                 colours[random() % colours.size()], Shape::FilledBox);
      changed.AddFrame(image, frame * 0.05);
      whole.AddFrame(image, frame * 0.05);
      shown.push_back(RgbPixels(image));
    }
    const auto a = DecodeFrames(changed.Finish());
    const auto b = DecodeFrames(whole.Finish());
    ASSERT_EQ(a.size(), shown.size());
    ASSERT_EQ(b.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(a[i].rgb == shown[i]) << "round " << round << " frame " << i;
      EXPECT_TRUE(b[i].rgb == shown[i]) << "round " << round << " frame " << i;
    }
  }
}

TEST(GifRecording, MoreThan256ColoursAreReducedAndTheFrameStays) {
  Image image;
  ASSERT_TRUE(InitImage(image, 64, 64, 4, 0));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      image.SetPixel(x, y, 0xFF000000 | Colour(x * 4 << 16 | y * 4 << 8));
  GifRecording recording;
  recording.AddFrame(image, 0);
  const auto frames = DecodeFrames(recording.Finish());
  ASSERT_EQ(frames.size(), 1u);
  // The reduced colour of a pixel stays near its own.
  const std::uint8_t* pixel = &frames[0].rgb[(40 * 64 + 20) * 3];
  EXPECT_NEAR(pixel[0], 80, 24);
  EXPECT_NEAR(pixel[1], 160, 24);
  EXPECT_EQ(GifRecording().Finish(), "");  // no frame, no file
}

}  // namespace
}  // namespace keplets
