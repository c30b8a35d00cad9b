// The text rules every name comparison and trimming in the system rests on.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace keplets {
namespace {

TEST(Text, OnlyAToZChangeCaseAndOnlySpacesAreBlanks) {
  // The bytes around the letters and those above 127 stay as they are.
  const std::string mixed = "@AZ[`az{\xC4\xE4";
  EXPECT_EQ(LowerCase(mixed), "@az[`az{\xC4\xE4");
  EXPECT_TRUE(EqualsIgnoringCase("System.OS", "sYSTEM.os"));
  EXPECT_FALSE(EqualsIgnoringCase("\xC4", "\xE4"));
  EXPECT_FALSE(EqualsIgnoringCase("ab", "abc"));

  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimLeadingBlanks("  a  "), "a  ");
  EXPECT_EQ(TrimLeadingBlanks(""), "");
}

}  // namespace
}  // namespace keplets
