#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "kernel/variables.h"

namespace keplets {
namespace {

// DefineVariable writes the normalised type back into its argument, so a literal has to be copied
// into a string first.
void Define(VariableStore& store, const char* name, const char* type, const char* value) {
  std::string t = type;
  store.DefineVariable(name, t, value);
}

TEST(VariableStore, NamesAreLowerCasedAndWrittenBack) {
  VariableStore store;
  Define(store, "System.OS.Mouse.X", "integer", "42");
  std::string upper = "SYSTEM.OS.MOUSE.X";
  std::string lower = "system.os.mouse.x";
  EXPECT_EQ(store.GetVariable(upper), "42");
  EXPECT_EQ(store.GetVariable(lower), "42");
  // The lookup lower-cases the caller's own string, not just a copy of it.
  EXPECT_EQ(upper, "system.os.mouse.x");
  EXPECT_EQ(store.Entries()[0].name, "system.os.mouse.x");
}

TEST(VariableStore, OnlyAToZChangeCase) {
  VariableStore store;
  // The characters [ ] and _ lie between Z and a in ASCII, so lower-casing by setting bit 0x20
  // without a range check would turn [ into {. The same bit turns 0xC4 into 0xE4, which is why
  // that byte is tried below and must miss.
  Define(store, "\xC4Name[]_", "string", "v");
  std::string name = "\xC4NAME[]_";
  EXPECT_EQ(store.GetVariable(name), "v");
  EXPECT_EQ(name, "\xC4name[]_");
  std::string other = "\xE4name[]_";  // a different byte above 0x7F
  EXPECT_EQ(store.GetVariable(other), "");
}

TEST(VariableStore, FirstEntryOfANameWins) {
  VariableStore store;
  Define(store, "a", "integer", "1");
  Define(store, "A", "integer", "2");
  // Defining "A" after "a" adds a second entry instead of replacing the first. Reads and writes by
  // name then stop at index 0, and index 1 can be reached only by its number.
  ASSERT_EQ(store.HighestIndex(), 1);
  std::string a = "a";
  EXPECT_EQ(store.GetVariable(a), "1");
  EXPECT_EQ(store.SetVariable(a, "3"), 1);
  EXPECT_EQ(store.At(0).value.Text(), "3");
  EXPECT_EQ(store.At(1).value.Text(), "2");
}

TEST(VariableStore, MissesAddNothing) {
  VariableStore store;
  Define(store, "x", "integer", "1");
  std::string name = "Missing";
  // SetVariable returns 0 for a miss and 1 for a hit. The name is lower-cased even when nothing is
  // found.
  EXPECT_EQ(store.SetVariable(name, "5"), 0);
  EXPECT_EQ(name, "missing");
  EXPECT_EQ(store.HighestIndex(), 0);
  EXPECT_EQ(store.GetVariable(name), "");
  std::string trailing = "x ";
  EXPECT_EQ(store.GetVariable(trailing), "");
}

TEST(VariableStore, TypesAreNormalisedValuesKept) {
  VariableStore store;
  // The type is trimmed and lower-cased, and the caller's string changes with it. The value is not
  // checked against the type: "abc" stays as it is in an integer variable.
  std::string type = " Integer ";
  store.DefineVariable(" Spaced ", type, "abc");
  EXPECT_EQ(type, "integer");
  EXPECT_EQ(store.At(0).type, "integer");
  EXPECT_EQ(store.At(0).value.Text(), "abc");
  EXPECT_EQ(store.At(0).name, " spaced ");  // names are not trimmed
}

TEST(VariableStore, EmptyStoreHasHighestIndexMinusOne) {
  VariableStore store;
  EXPECT_EQ(store.HighestIndex(), -1);
}

// A value against a plain text, under random writes of texts, numbers and
// joins of its own text and others, and random reads as text or as a number:
// the kept number and the text made later must never show.
TEST(VariableValue, ReadsAsThePlainTextItStandsFor) {
  const char* const texts[] = {"",
                               "0",
                               "7",
                               "-7",
                               "007",
                               " 7",
                               "7.0",
                               "&H7",
                               "-0",
                               "+7",
                               "12",
                               "1e3",
                               "abc",
                               "2147483647",
                               "-2147483648",
                               "99999999999",
                               "123456789012345678"};
  std::mt19937 random(77);
  for (int run = 0; run < 200; ++run) {
    // The budget charged for the value's growth is what its buffer takes.
    MemoryBudget budget;
    VariableValue value(std::string(), &budget);
    std::string plain;
    std::string other = texts[random() % std::size(texts)];
    // Shared texts, as the decoded code holds LET's literals, and another
    // value to store from.
    std::vector<SharedText*> shared;
    for (int i = 0; i < 3; ++i)
      shared.push_back(SharedText::Make(texts[random() % std::size(texts)], nullptr));
    VariableValue source;
    for (int step = 0; step < 200; ++step) {
      const std::string before = VariableValue(value).Text();
      const std::uint64_t changesBefore = value.Changes();
      switch (random() % 11) {
        case 0: {
          const std::string text = texts[random() % std::size(texts)];
          value.SetText(std::string_view(text));
          plain = text;
          break;
        }
        case 1: {
          std::string text = texts[random() % std::size(texts)];
          plain = text;
          value.SetText(std::move(text));
          break;
        }
        case 2: {
          const std::int32_t number = random() % 3 ? std::int32_t(random() % 2000) - 1000
                                                   : static_cast<std::int32_t>(random());
          value.SetInteger(number);
          plain = IntegerToText(number);
          break;
        }
        case 3: {  // joins with its own text on either side, or both
          const std::string_view own = value.Text();
          const int shape = int(random() % 4);
          const std::string_view first = shape == 1 ? std::string_view(other) : own;
          const std::string_view second = shape == 0 ? std::string_view(other) : own;
          const std::string joined = std::string(first) + std::string(second);
          value.SetJoined(first, second);
          plain = joined;
          break;
        }
        case 4: {
          const std::string a = texts[random() % std::size(texts)];
          value.SetJoined(a, other);
          plain = a + other;
          break;
        }
        case 5:
          ASSERT_EQ(value.Number(), RoundToInteger(TextToNumber(plain))) << '"' << plain << '"';
          break;
        case 6: {
          SharedText* text = shared[random() % shared.size()];
          value.SetShared(text);
          plain = text->Text();
          break;
        }
        case 7: {  // from another value, which holds a number, a text or a shared text
          const int form = int(random() % 3);
          if (form == 0) source.SetInteger(std::int32_t(random() % 200) - 100);
          if (form == 1) source.SetText(std::string_view(texts[random() % std::size(texts)]));
          if (form == 2) source.SetShared(shared[random() % shared.size()]);
          if (random() % 2) static_cast<void>(source.Number());
          value.SetFrom(source);
          plain = VariableValue(source).Text();
          break;
        }
        case 8: {  // the number with nothing read, where the value holds it
          std::int32_t number = 0;
          if (value.NumberHeld(number))
            ASSERT_EQ(number, RoundToInteger(TextToNumber(plain))) << '"' << plain << '"';
          break;
        }
        case 9: {  // SetInteger, but for a value that holds a shared text
          const std::int32_t number = std::int32_t(random() % 2000) - 1000;
          const bool shared = value.Shared() != nullptr;
          ASSERT_EQ(value.SetIntegerUnshared(number), !shared);
          if (shared) {
            ASSERT_EQ(value.Changes(), changesBefore);
          } else {
            ASSERT_EQ(value.Shared(), nullptr);
            plain = IntegerToText(number);
          }
          break;
        }
        default:
          ASSERT_EQ(value.Text(), plain);
          break;
      }
      // A copy reads alike and leaves the value unread.
      const VariableValue copy = value;
      ASSERT_EQ(copy.Text(), plain) << run << ' ' << step;
      ASSERT_EQ(budget.Used(), value.HeapBytes()) << run << ' ' << step;
      // A text that changed came with a new count of changes.
      if (plain != before) {
        ASSERT_GT(value.Changes(), changesBefore) << run << ' ' << step;
      }
    }
    for (SharedText* text : shared) text->Release();
  }
}

}  // namespace
}  // namespace keplets
