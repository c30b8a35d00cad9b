#include "kernel/variables.h"

#include <gtest/gtest.h>

namespace keplets {
namespace {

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
  EXPECT_EQ(upper, "system.os.mouse.x");
  EXPECT_EQ(store.Entries()[0].name, "system.os.mouse.x");
}

TEST(VariableStore, OnlyAToZChangeCase) {
  VariableStore store;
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
  EXPECT_EQ(store.SetVariable(name, "5"), 0);
  EXPECT_EQ(name, "missing");
  EXPECT_EQ(store.HighestIndex(), 0);
  EXPECT_EQ(store.GetVariable(name), "");
  std::string trailing = "x ";
  EXPECT_EQ(store.GetVariable(trailing), "");
}

TEST(VariableStore, TypesAreNormalisedValuesKept) {
  VariableStore store;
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

}  // namespace
}  // namespace keplets
