// The platform's file helpers, on the kinds of path a program or the kernel
// may name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/platform.h"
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

TEST(ReplaceFile, WritesWholeFilesAndLeavesNoTemporary) {
  ScratchFolder folder;
  WriteFile("shot.bmp", "old");
  ASSERT_TRUE(ReplaceFile("shot.bmp", "new bytes"));
  EXPECT_EQ(ReadFile("shot.bmp"), "new bytes");
  EXPECT_FALSE(ReplaceFile("no-such-folder/shot.bmp", "x"));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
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
