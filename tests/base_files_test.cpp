// The whole-file helpers, on the kinds of path a program, the kernel or a
// tool may name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

TEST(ReadFileBytes, RegularFilesWholeOthersEmptyOrNothing) {
  ScratchFolder folder;
  WriteFile("file.bin", std::string("a\0b", 3));
  EXPECT_EQ(ReadFileBytes("file.bin"), std::string("a\0b", 3));
  WriteFile("empty", "");
  EXPECT_EQ(ReadFileBytes("empty"), std::string());
  EXPECT_EQ(ReadFileBytes("missing"), std::nullopt);
  std::filesystem::create_directory("folder");
  EXPECT_EQ(ReadFileBytes("folder"), std::nullopt);
  // Neither a device that never ends nor a pipe nobody writes to may hold
  // up the caller: both read as empty.
  EXPECT_EQ(ReadFileBytes("/dev/zero"), std::string());
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  EXPECT_EQ(ReadFileBytes("pipe"), std::string());
}

TEST(Files, APathWithANulByteNamesNoFile) {
  // The part before the NUL names a file; the whole path names none, for
  // reading and for writing alike.
  ScratchFolder folder;
  WriteFile("file.bin", "abc");
  const std::string path("file.bin\0x", 10);
  std::string failure;
  EXPECT_EQ(ReadFileBytes(path), std::nullopt);
  EXPECT_EQ(ReadWholeFile(path, failure), std::nullopt);
  EXPECT_FALSE(AppendTextLine(path, "more"));
  EXPECT_FALSE(ReplaceFile(path, "new"));
  EXPECT_FALSE(WriteWholeFile(path, "new", failure));
  EXPECT_EQ(ReadFile("file.bin"), "abc");
}

TEST(ReadWholeFile, EveryByteToTheEndOrTheReason) {
  ScratchFolder folder;
  // Around the size in which the reading grows its buffer.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{65535}, std::size_t{65536}, std::size_t{3 * 65536 + 7}}) {
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; i += 997) bytes[i] = char(i);
    WriteFile("file.bin", bytes);
    std::string failure;
    EXPECT_EQ(ReadWholeFile("file.bin", failure), bytes) << size;
  }
  std::string failure;
  EXPECT_EQ(ReadWholeFile("missing", failure), std::nullopt);
  EXPECT_EQ(failure, std::strerror(ENOENT));
  std::filesystem::create_directory("folder");
  EXPECT_EQ(ReadWholeFile("folder", failure), std::nullopt);
  EXPECT_EQ(failure, std::strerror(EISDIR));
}

TEST(ReplaceFile, WritesWholeFilesAndLeavesNoTemporary) {
  ScratchFolder folder;
  WriteFile("shot.bmp", "old");
  ASSERT_TRUE(ReplaceFile("shot.bmp", "new bytes"));
  EXPECT_EQ(ReadFile("shot.bmp"), "new bytes");
  struct stat info {};
  ASSERT_EQ(::stat("shot.bmp", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(ReplaceFile("no-such-folder/shot.bmp", "x"));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(ReplaceFile, APrivateFileIsTheOwnersOnly) {
  ScratchFolder folder;
  WriteFile("session.txt", "old");
  ::chmod("session.txt", 0644);
  ASSERT_TRUE(ReplacePrivateFile("session.txt", "typed"));
  EXPECT_EQ(ReadFile("session.txt"), "typed");
  struct stat info {};
  ASSERT_EQ(::stat("session.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AppendTextLine, EndsEachLineWithCarriageReturnAndLineFeed) {
  ScratchFolder folder;
  ASSERT_TRUE(AppendTextLine("log.txt", "one"));
  ASSERT_TRUE(AppendTextLine("log.txt", "two"));
  EXPECT_EQ(ReadFile("log.txt"), "one\r\ntwo\r\n");
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(AppendTextLine("folder", "x"));
}

}  // namespace
}  // namespace keplets
