/*
 * Checks the pictures that PanicPicture gives for panic codes, first as raw strings and then as
 * something a reader can scan. The string tests fix the size, the character set and which codes
 * have a picture at all. The scan test frames a picture into rows, sends them through a Console to
 * show that printing keeps them intact, then writes them as an image and reads the text back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "kernel/panic.h"
#include "platform/console.h"
#include "tests/support/qr_render.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

// 13 rows of 25 characters. Each character stacks two pixels, so 25 pixel rows take 12.5 character
// rows and half of the last one is spare.
constexpr std::size_t kPictureSize = 325;
constexpr std::size_t kRowLength = 25;

bool IsPictureCharacter(char c) { return c == ' ' || c == '\xDB' || c == '\xDC' || c == '\xDF'; }

TEST(PanicPicturesTest, BothCodesHaveDifferentPicturesOfTheFourBlockCharacters) {
  const std::string_view noDisplayMode = PanicPicture(1);
  const std::string_view escape = PanicPicture(2);
  EXPECT_NE(noDisplayMode, escape);
  for (std::string_view picture : {noDisplayMode, escape}) {
    ASSERT_EQ(picture.size(), kPictureSize);
    for (char c : picture) EXPECT_TRUE(IsPictureCharacter(c)) << int{static_cast<unsigned char>(c)};
    // The pixel row below the code is light, like the frame around it.
    for (char c : picture.substr(kPictureSize - kRowLength)) {
      // 0xDB fills the whole cell and 0xDC its lower half, so both are light at the bottom; a
      // space or 0xDF would leave that pixel dark.
      EXPECT_TRUE(c == '\xDB' || c == '\xDC') << int{static_cast<unsigned char>(c)};
    }
  }
}

TEST(PanicPicturesTest, OtherCodesHaveNoPicture) {
  for (std::int32_t code : {0, 3, -1, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max()}) {
    EXPECT_TRUE(PanicPicture(code).empty()) << code;
  }
}

// The framed rows as they come back from the console's UTF-8 output.
std::vector<std::string> ThroughConsole(const std::vector<std::string>& rows) {
  // open_memstream brings buffer and size up to date on a flush or close, so they are read after
  // fclose, and the buffer must then be freed here.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (stream == nullptr) return {};
  {
    // The inner scope ends the console before its stream is closed.
    Console console(stream);
    console.SetColour(15, -1);
    for (const std::string& row : rows) console.Print(row, true);
  }
  std::fclose(stream);
  const std::string printed(buffer, size);
  std::free(buffer);
  // Output that does not convert becomes an empty list, which cannot equal the 15 rows it is
  // compared with.
  return testing::Utf8ToCp437Lines(printed).value_or(std::vector<std::string>{});
}

TEST(PanicPicturesTest, FramedPicturesScanAsQrCodesNamingTheReason) {
  if (!testing::QrReaderAvailable()) GTEST_SKIP() << "zbarimg is not installed";
  testing::ScratchFolder folder;
  struct Case {
    std::int32_t code;
    const char* text;
  };
  const Case cases[] = {{1, "DOS KEPLETS PANIC 1: NO DISPLAY MODE"},
                        {2, "DOS KEPLETS PANIC 2: ESCAPE PRESSED"}};
  for (const Case& c : cases) {
    const std::vector<std::string> rows = testing::FramedPanicPicture(PanicPicture(c.code));
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(ThroughConsole(rows), rows);
    // On paper, and as on the text screen, where black surrounds the frame.
    for (testing::Surround surround : {testing::Surround::kLight, testing::Surround::kDark}) {
      const std::filesystem::path image = folder.Path() / "panic.pgm";
      ASSERT_TRUE(testing::WriteBlockPicturePgm(rows, image, surround));
      EXPECT_EQ(testing::ReadQrCode(image), c.text)
          << "code " << c.code << (surround == testing::Surround::kDark ? " on black" : "");
    }
  }
}

}  // namespace
}  // namespace keplets
