/*
 * Checks the code page 437 conversions and the Console class against literal expected results. The
 * conversion tests join the two directions with a strict local decoder: byte to UTF-8, to code
 * point, and back to a byte. The fixture lets a Console write into a memory stream, so tests can
 * compare the text sent out and also the cells kept in Screen(). The last test needs a pseudo
 * terminal, because a stream that is no terminal is expected to get no colour or clear codes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/console.h"

namespace keplets {
namespace {

// Decodes one UTF-8 character that must make up the whole text; -1 otherwise.
long DecodeSingleUtf8(std::string_view text) {
  if (text.empty()) return -1;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  long value = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else {
    // Four-byte leads end here together with stray continuation bytes, so a character of U+10000
    // or above counts as a failure.
    return -1;
  }
  // Checked before the loop, so that text[i] stays inside the view and bytes after the first
  // character are refused.
  if (text.size() != length) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return -1;
    // Each continuation byte adds six low bits: E2 98 BA starts as 0x2, becomes 0x98 and ends as
    // 0x263A.
    value = (value << 6) | (next & 0x3F);
  }
  // Refuses overlong forms: C1 81 would decode to 0x41, which is below the 0x80 where two-byte
  // characters begin.
  const long shortest = length == 1 ? 0 : length == 2 ? 0x80 : 0x800;
  return value >= shortest ? value : -1;
}

TEST(Cp437Test, KnownBytesShowAsTheirCharacters) {
  struct Case {
    std::uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},      {0x20, " "},      {0x41, "A"},      {0x7E, "~"},      {0x01, "\u263A"},
      {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x1F, "\u25BC"}, {0x7F, "\u2302"}, {0x80, "\u00C7"},
      {0x9B, "\u00A2"}, {0x9D, "\u00A5"}, {0xAF, "\u00BB"}, {0xB0, "\u2591"}, {0xB1, "\u2592"},
      {0xB2, "\u2593"}, {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xDC, "\u2584"},
      {0xDD, "\u258C"}, {0xDE, "\u2590"}, {0xDF, "\u2580"}, {0xE0, "\u03B1"}, {0xE1, "\u00DF"},
      {0xE3, "\u03C0"}, {0xF9, "\u2219"}, {0xFA, "\u00B7"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    // Without the cast to int the stream would print the byte as a character instead of a number.
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << "byte 0x" << std::hex << int{c.byte};
  }
}

TEST(Cp437Test, EveryByteIsOneCharacterThatMapsBack) {
  std::set<long> codePoints;
  for (int byte = 0; byte < 256; ++byte) {
    const long codePoint = DecodeSingleUtf8(Cp437ToUtf8(static_cast<std::uint8_t>(byte)));
    // A decoding failure gives -1 and stops the test here, before the cast below could turn it
    // into 0xFFFFFFFF. The bound also rules out control characters.
    ASSERT_GE(codePoint, 0x20) << "byte 0x" << std::hex << byte;
    EXPECT_NE(codePoint, 0x7F) << "byte 0x" << std::hex << byte;
    // Byte 0 shows as a space, and a space maps back to 0x20, so byte 0 alone does not return to
    // itself.
    const int expected = byte == 0 ? 0x20 : byte;
    EXPECT_EQ(CodePointToCp437(static_cast<std::uint32_t>(codePoint)), expected)
        << "byte 0x" << std::hex << byte;
    // Byte 0 shares its code point with 0x20 and would make that later insertion fail.
    if (byte != 0) {
      EXPECT_TRUE(codePoints.insert(codePoint).second);
    }
  }
}

TEST(Cp437Test, CodePointsWithoutAByteGiveMinusOne) {
  // 0 is refused although byte 0 can be printed. 0x80 and 0x9F are the ends of the second block of
  // control characters, and 0x110000 is the first value past Unicode.
  const std::uint32_t codePoints[] = {0,    9,    10,     13,      27,       0x7F,
                                      0x80, 0x9F, 0x20AC, 0x1F600, 0x110000, 0xFFFFFFFF};
  for (std::uint32_t codePoint : codePoints) {
    EXPECT_EQ(CodePointToCp437(codePoint), -1) << "U+" << std::hex << codePoint;
  }
}

// A console writing into memory, which is not a terminal.
class MemoryConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream sets buffer_ and size_ on a flush or close only, which is why Output() flushes
    // before reading them.
    stream_ = open_memstream(&buffer_, &size_);
    ASSERT_NE(stream_, nullptr);
    console_.SetOutput(stream_);
  }
  void TearDown() override {
    // The stream must be closed before its buffer is freed. The buffer belongs to the caller, not
    // to the stream.
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  std::string Output() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_ = nullptr;
  // Starts on stdout because the memory stream does not exist until SetUp() has run.
  Console console_{stdout};
};

TEST_F(MemoryConsoleTest, BlocksPrintAsUtf8WithoutEscapeCodes) {
  console_.SetColour(7, 0);
  console_.Clear();
  console_.SetColour(15, -1);
  console_.Print("\xDB\xDC\xDF", true);
  console_.Print("Kernel Panic!", false);
  EXPECT_EQ(Output(), "\u2588\u2584\u2580\nKernel Panic!");
}

TEST_F(MemoryConsoleTest, LinesWrapAfterEightyCharacters) {
  const std::string eighty(80, 'x');
  console_.Print(eighty + "yz", true);
  // A line of exactly 80 characters takes one line break only.
  console_.Print(eighty, true);
  // The column carries across calls.
  console_.Print(std::string(50, 'a'), false);
  // 50 + 31 is 81 characters, so the 30th b fills the line and the last one starts the next.
  console_.Print(std::string(31, 'b'), false);
  // Bytes 10 and 13 are characters, not line breaks.
  console_.Print("\n\r", true);
  EXPECT_EQ(Output(), eighty + "\nyz\n" + eighty + "\n" + std::string(50, 'a') +
                          std::string(30, 'b') + "\nb\u25D9\u266A\n");
}

TEST_F(MemoryConsoleTest, WrappedBlocksCountAsOneColumnEach) {
  // The 81 blocks are 243 bytes of UTF-8. Counting bytes would break the line long before the 80th
  // block.
  console_.Print(std::string(81, '\xDB'), false);
  std::string expected;
  for (int i = 0; i < 80; ++i) expected += "\u2588";
  EXPECT_EQ(Output(), expected + "\n\u2588");
}

// The row of the text screen as text, trailing blanks dropped.
std::string ScreenRow(const Console& console, int row) {
  std::string text;
  for (int column = 0; column < Console::kColumns; ++column) {
    text += char(console.Screen()[std::size_t(row * Console::kColumns + column)].byte);
  }
  // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty
  // string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(MemoryConsoleTest, TheTextScreenHoldsWhatWasPrintedInItsColours) {
  console_.SetColour(7, 1);
  console_.Clear();
  // Clearing fills the screen with blanks in the colours in force.
  EXPECT_EQ(console_.Screen().back(), (TextCell{' ', 7, 1}));
  console_.Print("Kernel", false);
  // -1 keeps the background at 1, as the check of cell 6 shows.
  console_.SetColour(15, -1);
  console_.Print("\xDB", true);
  console_.Print(std::string(80, 'x') + "yz", true);
  // Exactly 80 characters and a line break take one row.
  console_.Print(std::string(80, 'w'), true);
  console_.Print("end", false);
  EXPECT_EQ(ScreenRow(console_, 0), "Kernel\xDB");
  EXPECT_EQ(console_.Screen()[0], (TextCell{'K', 7, 1}));
  EXPECT_EQ(console_.Screen()[6], (TextCell{0xDB, 15, 1}));
  EXPECT_EQ(ScreenRow(console_, 1), std::string(80, 'x'));
  EXPECT_EQ(ScreenRow(console_, 2), "yz");
  EXPECT_EQ(ScreenRow(console_, 3), std::string(80, 'w'));
  EXPECT_EQ(ScreenRow(console_, 4), "end");
  EXPECT_EQ(ScreenRow(console_, 5), "");
}

TEST_F(MemoryConsoleTest, TextPastTheLastRowScrollsTheScreenUp) {
  console_.Clear();
  for (int row = 0; row < Console::kRows; ++row) console_.Print("row " + std::to_string(row), true);
  // The line break that ends the last row keeps the first row on the screen.
  EXPECT_EQ(ScreenRow(console_, 0), "row 0");
  EXPECT_EQ(ScreenRow(console_, Console::kRows - 1), "row 24");
  console_.Print("", true);  // an empty line scrolls too
  console_.Print("next", false);
  // The break after "row 24" was held back, so the empty line scrolls once and "next" once more.
  // That moves "row 2" to the top and leaves the empty line just above "next".
  EXPECT_EQ(ScreenRow(console_, 0), "row 2");
  EXPECT_EQ(ScreenRow(console_, Console::kRows - 2), "");
  EXPECT_EQ(ScreenRow(console_, Console::kRows - 1), "next");
}

// A console writing to a pseudo terminal, in raw mode so that line breaks
// arrive unchanged.
TEST(TerminalConsoleTest, ColoursAndClearGoOutAsAnsiCodes) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    GTEST_SKIP() << "no pseudo terminal";
  }
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  // The stream takes over the descriptor, so fclose() below closes the slave side too.
  std::FILE* out = fdopen(slave, "w");
  ASSERT_NE(out, nullptr);
  {
    // The inner scope ends the console before its stream is closed.
    Console console(out);
    console.SetColour(7, 0);
    console.Clear();
    console.SetColour(15, -1);
    console.Print("\xDB", true);
    console.SetColour(1, 4);    // blue on red
    console.SetColour(-1, 14);  // background yellow
    console.SetColour(6, 99);   // brown; an index outside the palette leaves one unchanged
  }
  // Closing flushes what is still buffered, so it has to come before the reads from the master
  // side.
  std::fclose(out);

  std::string received;
  char chunk[256];
  const int flags = fcntl(master, F_GETFL);
  // Without O_NONBLOCK a read could wait for more output instead of ending the loop.
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) {
    received.append(chunk, static_cast<std::size_t>(n));
  }
  close(master);
  // Each colour change sends both colours. Palette index 1 is blue (34) and 4 is red (41), unlike
  // the ANSI order, and the bright indexes 14 and 15 become 103 and 97.
  EXPECT_EQ(received,
            "\x1b[37;40m\x1b[2J\x1b[H\x1b[97;40m\u2588\n\x1b[34;41m\x1b[34;103m\x1b[33;103m");
}

}  // namespace
}  // namespace keplets
