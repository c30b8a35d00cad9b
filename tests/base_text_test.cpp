// The text rules every name comparison and trimming in the system rests on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/control_properties.h"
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

TEST(Text, PropertyNamesAreFoundInAnyCaseAndOnlyWhole) {
  for (const auto& entry : kControlProperties) {
    std::string upper(entry.name);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    EXPECT_EQ(FindControlProperty(entry.name), entry.property) << entry.name;
    EXPECT_EQ(FindControlProperty(upper), entry.property) << upper;
    EXPECT_FALSE(FindControlProperty(upper + "x")) << upper;
    EXPECT_FALSE(FindControlProperty(upper.substr(1))) << upper;
  }
  for (const auto& entry : kTimerProperties)
    EXPECT_EQ(FindTimerProperty(entry.name), entry.property);
  EXPECT_EQ(FindTimerProperty("InTerVal"), TimerProperty::Interval);
  // Names that differ only in their first letter, or in a byte beyond A to Z.
  using namespace std::string_view_literals;
  for (const std::string_view name : {""sv, "Xidth"sv, "\xC4nabled"sv, "wIDTH "sv, "text\0"sv})
    EXPECT_FALSE(FindControlProperty(name)) << name;
  EXPECT_FALSE(FindTimerProperty("enable"));
}

}  // namespace
}  // namespace keplets
