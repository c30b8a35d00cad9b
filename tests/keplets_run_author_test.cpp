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
#include "tests/support/gif_frames.h"
#include "tests/support/run_process.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::DecodeGifFrames;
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

// An instruction whose last operand runs past the end of the code runs with
// what is left of it, and the trace shows it so; one whose operand is
// missing whole runs with an empty one.
TEST(KepletsRunTrace, AnInstructionCutOffByTheEndOfTheCodeIsTracedAsItRan) {
  struct Case {
    std::size_t cut;  // bytes taken off the end of the file
    const char* line;
    const char* idle;  // where the program counter went: on by the operand's full length
  };
  const Case cases[] = {
      {0, "2\t0\t5\tLET x abcdef\tx=\"abcdef\"", "3\t0\t16\t(no instruction)\tpc=0"},
      {3, "2\t0\t5\tLET x abc\tx=\"abc\"", "3\t0\t16\t(no instruction)\tpc=0"},
      {7, "2\t0\t5\tLET x \"\"\tx=\"\"", "3\t0\t10\t(no instruction)\tpc=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    ScratchFolder folder;
    const kps::Assembly assembly = kps::Assemble("main:\n    DIMSTR x\n    LET x abcdef\n");
    ASSERT_TRUE(assembly.Succeeded());
    WriteFile("apps/shell.kps", assembly.bytes.substr(0, assembly.bytes.size() - c.cut));
    const Outcome outcome = RunKepletsRun("--passes 3 --trace");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The program then finds no opcode and goes idle.
    EXPECT_EQ(Lines(outcome.out),
              (std::vector<std::string>{"1\t0\t1\tDIMSTR x\tx=\"\"", c.line, c.idle}));
  }
}

// A text that doubles until memory runs out: the watch shows long texts by
// their beginning and length, and the output stays small; a byte limit
// ends the output at a whole line.
TEST(KepletsRunTrace, LongTextsAreCutAndTheOutputIsBoundedInBytes) {
  ScratchFolder folder;
  InstallShell(
      "main:\n    PACE burst\n    DIMSTR s\n    LET s ab\nmore:\n    CAT s s s\n    JUMP more\n");
  const Outcome outcome = RunKepletsRun("--watch s");
  ASSERT_EQ(outcome.status, 1) << outcome.err;  // the "Out of memory!" panic: a failed run
  std::vector<std::string> lines;               // without the pass
  for (const std::string& line : Lines(outcome.out))
    if (line.find("\twatch\t") != std::string::npos) lines.push_back(line.substr(line.find('\t')));
  ASSERT_GE(lines.size(), 20u);
  EXPECT_LT(outcome.out.size(), 20000u);
  EXPECT_EQ(lines[0], "\t0\twatch\ts\t\"\" -> \"ab\"");
  std::string first;  // the first 64 bytes of every long value
  while (first.size() < 64) first += "ab";
  EXPECT_EQ(lines[8], "\t0\twatch\ts\t\"" + first + first + first + first + "\" -> \"" + first +
                          "\"... (512 bytes)");
  EXPECT_EQ(lines[9],
            "\t0\twatch\ts\t\"" + first + "\"... (512 bytes) -> \"" + first + "\"... (1024 bytes)");

  const Outcome limited = RunKepletsRun("--passes 3 --trace --trace-bytes 100");
  EXPECT_LE(limited.out.size(), 100u);
  EXPECT_GE(limited.out.size(), 40u);
  EXPECT_EQ(limited.out.back(), '\n');
  EXPECT_NE(RunKepletsRun("--trace-bytes x").status, 0);
}

// The guide shows the shipped shell's first passes under --trace=0 with
// --seed 1; every line of that excerpt is one the trace gives, so the guide
// follows the shell when it changes. The virtual clock keeps the time of day
// still: on the real one a second that turns within the three passes
// publishes the counts early, and the shell's trace differs.
TEST(KepletsRunTrace, TheGuidesExcerptIsTheShellsOwnTrace) {
  const std::string guide = ReadFile(KEPLETS_SOURCE_DIR "/docs/kps.md");
  const std::string marker = "--passes 3 --trace=0 --seed 1 --clock 10`";
  const std::size_t at = guide.find(marker);
  ASSERT_NE(at, std::string::npos) << "the guide names the command of its excerpt";
  const std::size_t begin = guide.find("```\n", at);
  const std::size_t end = guide.find("```", begin + 4);
  ASSERT_NE(end, std::string::npos);
  const auto excerpt = Lines(guide.substr(begin + 4, end - begin - 4));
  ASSERT_GE(excerpt.size(), 5u);

  ScratchFolder folder;
  WriteFile("apps/shell.kps", ReadFile(KEPLETS_BINARY_DIR "/run/apps/shell.kps"));
  const Outcome outcome = RunKepletsRun("--passes 3 --trace=0 --seed 1 --clock 10");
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

// A recording into memory, holding what it was handed so far.
struct Recorded {
  std::string bytes;
  std::size_t writes = 0;
  GifRecording::Writer Writer() {
    return [this](std::string_view piece, std::string&) {
      bytes += piece;
      ++writes;
      return true;
    };
  }
};

// Boxes of the colours drawn at random on the image; none at times, so
// that a frame may repeat the last.
void DrawBoxes(std::mt19937& random, Image& image, const std::vector<Colour>& colours) {
  for (unsigned boxes = random() % 4; boxes > 0; --boxes)
    DrawLine(image, double(random() % unsigned(image.width)),
             double(random() % unsigned(image.height)), double(random() % unsigned(image.width)),
             double(random() % unsigned(image.height)), colours[random() % colours.size()],
             Shape::FilledBox);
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
    Recorded a, b;
    GifRecording changed(a.Writer()), whole(b.Writer(), true);
    std::vector<std::vector<std::uint8_t>> shown;
    const int frameCount = 1 + int(random() % 6);
    for (int frame = 0; frame < frameCount; ++frame) {
      DrawBoxes(random, image, colours);
      changed.AddFrame(image, frame * 0.05);
      whole.AddFrame(image, frame * 0.05);
      shown.push_back(RgbPixels(image));
    }
    ASSERT_TRUE(changed.Finish() && whole.Finish());
    const auto changedFrames = DecodeGifFrames(a.bytes);
    const auto wholeFrames = DecodeGifFrames(b.bytes);
    ASSERT_EQ(changedFrames.size(), shown.size());
    ASSERT_EQ(wholeFrames.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(changedFrames[i].rgb == shown[i]) << "round " << round << " frame " << i;
      EXPECT_TRUE(wholeFrames[i].rgb == shown[i]) << "round " << round << " frame " << i;
    }
  }
}

// A frame equal to the last is written without being searched again, and a
// frame of an image unwritten since without being compared: each file is the
// one the plain search makes, byte for byte, through repeats, images made
// anew in place or taken over from another, changes of size and depth, alpha
// that a GIF does not keep and colours beyond 256.
TEST(GifRecording, RepeatedFramesWriteWhatThePlainComparisonWrites) {
  std::mt19937 random(99);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::vector<Colour> colours(1 + random() % 320);
    for (Colour& c : colours) c = Colour(random());  // alpha too
    const int depth = random() % 2 ? 4 : 2;
    Image image;
    ASSERT_TRUE(
        InitImage(image, 1 + int(random() % 50), 1 + int(random() % 40), depth, colours[0]));
    Recorded a, b, c;
    GifRecording shortcut(a.Writer()), plain(b.Writer(), false, GifRecording::Repeats::kSearched),
        compared(c.Writer(), false, GifRecording::Repeats::kCompared);
    for (int frame = 0, frames = 1 + int(random() % 12); frame < frames; ++frame) {
      // A new mode (the recording keeps its first size), or the same one
      // with a fill of its own.
      const auto width = 1 + int(random() % 50), height = 1 + int(random() % 40);
      const int bytes = random() % 2 ? 4 : 2;
      const Colour fill = colours[random() % colours.size()];
      switch (random() % 12) {
        case 0: {
          Image other;
          ASSERT_TRUE(InitImage(other, width, height, bytes, fill));
          image = std::move(other);
          break;
        }
        case 1:
          ASSERT_TRUE(InitImage(image, width, height, bytes, fill));
          break;
        case 2:
          ASSERT_TRUE(InitImage(image, image.width, image.height, image.bytesPerPixel, fill));
          break;
      }
      if (random() % 2) DrawBoxes(random, image, colours);
      const double seconds = frame * 0.03;
      ASSERT_TRUE(shortcut.AddFrame(image, seconds));
      ASSERT_TRUE(plain.AddFrame(image, seconds));
      ASSERT_TRUE(compared.AddFrame(image, seconds));
    }
    ASSERT_TRUE(shortcut.Finish());
    ASSERT_TRUE(plain.Finish());
    ASSERT_TRUE(compared.Finish());
    EXPECT_TRUE(a.bytes == b.bytes);
    EXPECT_TRUE(c.bytes == b.bytes);
    const auto fast = DecodeGifFrames(a.bytes), slow = DecodeGifFrames(b.bytes);
    ASSERT_EQ(fast.size(), slow.size());
    for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_TRUE(fast[i].rgb == slow[i].rgb) << i;
  }
}

// Each frame is handed on once the next one comes, so the recording never
// holds the file; a failed write ends it, with the writer's reason.
TEST(GifRecording, FramesGoOutAsTheyComeAndAFailedWriteEndsTheRecording) {
  Image image;
  ASSERT_TRUE(InitImage(image, 30, 20, 4, 0xFF102030));
  Recorded recorded;
  GifRecording recording(recorded.Writer());
  ASSERT_TRUE(recording.AddFrame(image, 0));
  EXPECT_EQ(recorded.writes, 0u);  // its delay is not known yet
  std::size_t before = 0;
  for (int frame = 1; frame < 5; ++frame) {
    DrawLine(image, frame, frame, frame + 3, frame + 2, 0xFFFFFFFF, Shape::FilledBox);
    ASSERT_TRUE(recording.AddFrame(image, frame * 0.1));
    EXPECT_GT(recorded.bytes.size(), before) << frame;
    before = recorded.bytes.size();
  }
  ASSERT_TRUE(recording.Finish());
  EXPECT_EQ(DecodeGifFrames(recorded.bytes).size(), 5u);

  int allowed = 2;
  GifRecording failing([&](std::string_view, std::string& failure) {
    failure = "No space left on device";
    return allowed-- > 0;
  });
  bool ended = false;
  for (int frame = 0; frame < 6 && !ended; ++frame) {
    DrawLine(image, 0, 0, frame, frame, 0xFF0000FF + Colour(frame), Shape::FilledBox);
    ended = !failing.AddFrame(image, frame * 0.1);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(failing.Failure(), "No space left on device");
  EXPECT_FALSE(failing.AddFrame(image, 1));
  EXPECT_FALSE(failing.Finish());
  EXPECT_EQ(allowed, -1);  // nothing more was offered after the failure
}

TEST(GifRecording, MoreThan256ColoursAreReducedAndTheFrameStays) {
  Image image;
  ASSERT_TRUE(InitImage(image, 64, 64, 4, 0));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      image.SetPixel(x, y, 0xFF000000 | Colour(x * 4 << 16 | y * 4 << 8));
  Recorded recorded;
  GifRecording recording(recorded.Writer());
  recording.AddFrame(image, 0);
  ASSERT_TRUE(recording.Finish());
  const auto frames = DecodeGifFrames(recorded.bytes);
  ASSERT_EQ(frames.size(), 1u);
  // The reduced colour of a pixel stays near its own.
  const std::uint8_t* pixel = &frames[0].rgb[(40 * 64 + 20) * 3];
  EXPECT_NEAR(pixel[0], 80, 24);
  EXPECT_NEAR(pixel[1], 160, 24);
  Recorded none;
  EXPECT_FALSE(GifRecording(none.Writer()).Finish());  // no frame, no file
  EXPECT_EQ(none.bytes, "");
}

// keplets-run's recording with the shortcut for repeated frames and without
// it: the same file.
TEST(KepletsRunPictures, RepeatedFramesShortcutAndItsTwinRecordTheSameFile) {
  ScratchFolder folder;
  InstallShell(kCounter);
  WriteFile("events.txt", kTwoClicks);
  const std::string run = "--passes 12 --clock 10 --events events.txt --record ";
  ASSERT_EQ(RunKepletsRun(run + "fast.gif").status, 0);
  ASSERT_EQ(RunKepletsRun(run + "plain.gif --no-shortcut repeated-frames").status, 0);
  EXPECT_GT(ReadFile("fast.gif").size(), 100u);
  EXPECT_TRUE(ReadFile("fast.gif") == ReadFile("plain.gif"));
}

// keplets-run under a file-size limit and on a full disk: the recording
// stops with a message and is removed, and the run goes on to its end and
// writes what else it was asked.
TEST(KepletsRunPictures, ARecordingThatCannotBeWrittenStopsAndTheRunGoesOn) {
  ScratchFolder folder;
  InstallShell(kCounter);
  // The wallpaper makes the first frame larger than the limit.
  WriteFile("images/cupcake.bmp",
            ReadFile(std::string(KEPLETS_BINARY_DIR) + "/run/images/cupcake.bmp"));
  std::filesystem::create_symlink("/dev/full", "full.gif");
  struct Case {
    const char* name;
    const char* command;
    const char* file;
    const char* reason;
  };
  const std::string run = std::string(KEPLETS_BINARY_DIR) + "/keplets-run";
  const Case cases[] = {
      {"file-size limit", "ulimit -f 8; exec ", "rec.gif", "File too large"},
      {"full disk", "exec ", "full.gif", "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome =
        RunCommand(std::string("sh -c '") + c.command + run + " --passes 20 --clock 10 --record " +
                   c.file + " --dump-vars vars.txt'");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(std::string("keplets-run: the recording stopped after ")),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(std::string("cannot write ") + c.file + ": " + c.reason),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(ReadFile("vars.txt").find("system.os.display.fps"), std::string::npos);
    std::filesystem::remove("vars.txt");
  }
  EXPECT_FALSE(std::filesystem::exists("rec.gif"));
}

}  // namespace
}  // namespace keplets
