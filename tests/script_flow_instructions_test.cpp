// JUMP, HOLD, PAUSE, PACE, RUN, DIMINT, DIMSTR, LET, ADD, SUB, MUL, DIV, CAT.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "base/numbers.h"
#include "kernel/system.h"
#include "script/interpreter.h"
#include "script/labels.h"
#include "tests/support/kps_builder.h"

namespace keplets {
namespace {

using testing::Instruction;
using testing::KpsBuilder;

// GoogleTest builds a new fixture for each test, but programs loaded in a loop inside one test
// share its system, where the program number keeps their variables apart.
class FlowTest : public ::testing::Test, protected testing::ScriptHarness {};

TEST_F(FlowTest, JumpFindsTheLabelInAnyCaseAndEndsTheSlice) {
  // PACE opens a burst, so the slice could go on past the JUMP. The ADD of 100 sits between the
  // JUMP and the label and would show in n if the jump fell through; the empty n also shows that
  // the ADD at the label waits for the next call.
  const std::int32_t p = Load(KpsBuilder()
                                  .Label("main")
                                  .Op("bh", {})
                                  .Raw("a")
                                  .Op("aa", {"LOOP"})
                                  .Op("db", {"n", "n", "100"})
                                  .Label("Loop")
                                  .Op("db", {"n", "n", "1"})
                                  .Op("aa", {"loop"}));
  Define(p, "n");
  RunTimeSlice(system, p);
  EXPECT_EQ(At(p).pc, std::int32_t(FindLabel(system, p, "loop")));
  EXPECT_EQ(Get(p, "n"), "");
  // A loop of two instructions: one iteration per call, JUMP ending each.
  const std::uint64_t before = Cycles();
  // Without a burst a slice runs one instruction and costs two cycles: ten slices are five ADDs
  // and five JUMPs, so n is 5 and 20 cycles pass.
  Slices(p, 10);
  EXPECT_EQ(Get(p, "n"), "5");
  EXPECT_EQ(Cycles() - before, 20u);
}

TEST_F(FlowTest, AJumpToItselfRepeatsOncePerCall) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Op("aa", {"main"}));
  const std::uint64_t before = Cycles();
  Slices(p, 5);
  // One pass carries out the JUMP and the next finds the budget gone, which makes two cycles for
  // each of the five calls.
  EXPECT_EQ(Cycles() - before, 10u);
  EXPECT_EQ(At(p).pc, 1);
}

TEST_F(FlowTest, AJumpToAMissingLabelMakesTheProgramIdle) {
  // A label that is not found gives address 0, which is also the counter of an idle program, so
  // the HOLD behind the JUMP is not reached.
  const std::int32_t p = Load(KpsBuilder().Label("main").Op("aa", {"nowhere"}).Op("ab"));
  RunTimeSlice(system, p);
  EXPECT_EQ(At(p).pc, 0);
}

TEST_F(FlowTest, TwoPausesInARow) {
  // The PAUSEs stand at 1 and 3 and the ADD at 5. The call that runs a PAUSE already takes one off
  // its 50, so 49 further calls just count down and the one after them runs the next instruction.
  const std::int32_t p =
      Load(KpsBuilder().Label("main").Op("ad").Op("ad").Op("db", {"n", "n", "1"}));
  Define(p, "n");
  RunTimeSlice(system, p);
  Slices(p, 49);
  EXPECT_EQ(At(p).pc, 3);
  RunTimeSlice(system, p);  // the second PAUSE, 50 calls after the first
  EXPECT_EQ(At(p).pc, 5);
  Slices(p, 49);
  EXPECT_EQ(Get(p, "n"), "");
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "n"), "1");
}

TEST_F(FlowTest, DimDefinesEmptyVariablesAndAgainChangesNothing) {
  const std::int32_t p = Load(KpsBuilder()
                                  .Label("main")
                                  .Op("ca", {"Count"})
                                  .Op("db", {"count", "count", "1"})
                                  .Op("db", {"count", "count", "1"})
                                  .Op("db", {"COUNT", "count", "1"})
                                  .Op("cb", {"count"})
                                  .Op("cb", {"s"}));
  Slices(p, 6);
  EXPECT_EQ(Get(p, "count"), "3");
  const auto& entries = system.variables.Entries();
  // DIM of an existing name appends a second entry and leaves the first as it was, which makes
  // three: count, count again as a string, and s. Lookups stop at the first match, so count keeps
  // its 3.
  ASSERT_EQ(entries.size(), 3u);
  const std::string prefix = std::to_string(At(p).number) + ".";
  EXPECT_EQ(entries[0].name, prefix + "count");
  EXPECT_EQ(entries[0].type, "integer");
  EXPECT_EQ(entries[1].type, "string");
  EXPECT_EQ(entries[1].value.Text(), "");
  EXPECT_EQ(entries[2].name, prefix + "s");
}

TEST_F(FlowTest, StoringIntoAnUndefinedVariableChangesNothing) {
  const std::int32_t p = Load(KpsBuilder()
                                  .Label("main")
                                  .Op("db", {"x", "1", "2"})
                                  .Op("da", {"x", "hello"})
                                  .Op("df", {"x", "\"a\"", "\"b\""}));
  Define(p, "other", "o");
  Slices(p, 3);
  EXPECT_EQ(system.variables.HighestIndex(), 0);
  EXPECT_EQ(Get(p, "other"), "o");
}

TEST_F(FlowTest, LetStoresLiteralsAndReadsSystemVariables) {
  std::string type = "integer";
  system.variables.DefineVariable("System.OS.Mouse.X", type, "321");
  // A source is looked up when it begins with "system." in any letter case and has something after
  // the dot; otherwise its text is stored as it stands. Hence "v" is stored literally although a
  // variable v exists, while the trailing blank in the last row makes a different name, which is
  // missing and reads as empty.
  const std::tuple<const char*, const char*> cases[] = {
      {"system.os.mouse.x", "321"},
      {"SYSTEM.OS.MOUSE.X", "321"},
      {"System.OS.Nothing", ""},
      {"system.", "system."},
      {"12", "12"},
      {"v", "v"},
      {"", ""},
      {"system.os.mouse.x ", ""},
  };
  for (const auto& [source, value] : cases) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Op("da", {"d", source}));
    Define(p, "d", "before");
    Define(p, "v", "a program variable");
    RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "d"), value) << '"' << source << '"';
  }
}

TEST_F(FlowTest, LetWithASystemNameDefinedLater) {
  // The LET runs twice at the same address, first while the name is missing and again after its
  // definition, so a miss must not be remembered past that point. The two later slices are the
  // JUMP back and the second LET.
  const std::int32_t p =
      Load(KpsBuilder().Label("main").Op("da", {"d", "System.OS.Late"}).Op("aa", {"main"}));
  Define(p, "d", "x");
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "d"), "");
  std::string type = "string";
  system.variables.DefineVariable("system.os.late", type, "now");
  Slices(p, 2);
  EXPECT_EQ(Get(p, "d"), "now");
}

struct ArithmeticCase {
  const char* op;
  const char* a;
  const char* b;
  const char* result;
};

TEST_F(FlowTest, IntegerArithmetic) {
  // Terms are rounded to integers before the operation, halves to the even neighbour: 1.5 + 1.5 is
  // 2 + 2 = 4. Results keep their low 32 bits, so 65536 * 65536 gives 0 and -2147483648 / -1 gives
  // -2147483648. Division cuts towards zero, and dividing by zero gives 0.
  const ArithmeticCase cases[] = {
      {"db", "2", "3", "5"},
      {"dc", "5", "7", "-2"},
      {"dd", "65536", "65536", "0"},
      {"de", "7", "0", "0"},
      {"de", "-7", "2", "-3"},
      {"de", "7", "-2", "-3"},
      {"de", "7", "2", "3"},
      {"db", "1.5", "1.5", "4"},
      {"db", "2.5", "2.5", "4"},
      {"db", "2.5", "0", "2"},
      {"db", "3.5", "0", "4"},
      {"db", "2147483647", "1", "-2147483648"},
      {"dc", "-2147483648", "1", "2147483647"},
      {"dd", "2147483647", "2", "-2"},
      {"dd", "-2147483648", "-1", "-2147483648"},
      {"de", "-2147483648", "-1", "-2147483648"},
      {"de", "-2147483648", "1", "-2147483648"},
      {"de", "5", "-1", "-5"},
      {"db", "05", "0", "50"},  // 05 is the variable of that name
      {"db", "ten", "ten", "20"},
      {"db", "missing", "1", "1"},
  };
  for (const ArithmeticCase& c : cases) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Op(c.op, {"r", c.a, c.b}));
    Define(p, "r");
    Define(p, "05", "50");
    Define(p, "ten", "10");
    RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "r"), c.result) << c.op << ' ' << c.a << ' ' << c.b;
  }
}

// Counters are kept as text whoever writes them: a step of the loop after
// any outside write still gives the number rules' answer.
TEST_F(FlowTest, CountersFollowEveryWrite) {
  struct CounterCase {
    const char* op;
    const char* a;
    const char* b;
  };
  // n is the destination throughout; the rows put it on the left, on the right, on both sides or
  // on neither.
  const CounterCase cases[] = {
      {"db", "n", "1"},  {"db", "n", "7"},  {"db", "1", "n"},  {"dc", "n", "1"},
      {"dc", "n", "9"},  {"db", "n", "-3"}, {"dc", "n", "-1"}, {"db", "n", "n"},
      {"db", "n", "12"}, {"dc", "1", "n"},  {"dd", "n", "3"},  {"db", "m", "1"},
  };
  // The texts lie where stepping a number kept as text is delicate: another digit is needed (99 +
  // 1), one is lost (10 - 1), the sign changes, the value wraps, or the text is not in plain form,
  // as 007, which plus 1 gives 8.
  const char* outsideWrites[] = {"007",
                                 "9",
                                 "99",
                                 "-1",
                                 "0",
                                 "abc",
                                 "1.5",
                                 "",
                                 "2147483647",
                                 " 12",
                                 "-10",
                                 "10",
                                 "0000000000000000099",
                                 "-2147483648"};
  std::mt19937 random(11);
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(std::string(c.op) + ' ' + c.a + ' ' + c.b);
    const std::int32_t p =
        Load(KpsBuilder().Label("main").Op(c.op, {"n", c.a, c.b}).Op("aa", {"main"}));
    Define(p, "n", "-12");
    Define(p, "m", "5");
    for (int step = 0; step < 400; ++step) {
      // The outside write comes before the expected value is worked out, so the expectation starts
      // from the text that the next slice will read.
      if (random() % 9 == 0) {
        std::string name = ScopedName(system, p, "n");
        system.variables.SetVariable(name, outsideWrites[random() % std::size(outsideWrites)]);
      }
      // Works out a term from the stored text with the number rules alone, apart from the
      // interpreter. The first character is enough to tell n and m from the literals in the table.
      const auto value = [&](const char* term) {
        return RoundToInteger(TextToNumber(term[0] == 'n'   ? Get(p, "n")
                                           : term[0] == 'm' ? Get(p, "m")
                                                            : std::string(term)));
      };
      // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined.
      const std::uint32_t x = std::uint32_t(value(c.a)), y = std::uint32_t(value(c.b));
      const std::uint32_t expected = c.op[1] == 'b' ? x + y : c.op[1] == 'c' ? x - y : x * y;
      Slices(p, 2);
      ASSERT_EQ(Get(p, "n"), std::to_string(std::int32_t(expected))) << step;
    }
  }
}

TEST_F(FlowTest, TheDestinationMayBeATerm) {
  // Both terms have to be read before the destination is written: 12 * 12 is 144, and ab joined to
  // itself is abab.
  const std::int32_t p =
      Load(KpsBuilder().Label("main").Op("dd", {"x", "x", "x"}).Op("df", {"s", "s", "s"}));
  Define(p, "x", "12");
  Define(p, "s", "ab");
  Slices(p, 2);
  EXPECT_EQ(Get(p, "x"), "144");
  EXPECT_EQ(Get(p, "s"), "abab");
}

TEST_F(FlowTest, CatJoinsBytes) {
  // The explicit length of 2 keeps the NUL byte, at which the text would otherwise end. The row of
  // two empty variables must still replace the old value.
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"\"ab\"", "cd", "abcd"},
      {"e1", "e2", ""},
      {"bin", "\"\"", std::string("\0\xff", 2)},
  };
  for (const auto& [a, b, joined] : cases) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Op("df", {"r", a, b}));
    Define(p, "r", "old");
    Define(p, "cd", "cd");
    Define(p, "e1");
    Define(p, "e2");
    Define(p, "bin", std::string("\0\xff", 2));
    RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "r"), joined);
  }
}

TEST_F(FlowTest, RunStartsAProgramThatRunsInTheNextPass) {
  testing::ScratchFolder folder;
  // The child has a HOLD at 1 ahead of its main label at 3, so a start at 3 shows that the label
  // is used and not the first byte.
  testing::WriteFile("child.kps",
                     KpsBuilder().Op("ab").Label("main").Op("ca", {"started"}).Op("ab").Bytes());
  testing::WriteFile("faulty.kps", KpsBuilder().Version(2).Label("main").Op("ab").Bytes());
  // RUN takes the path from the variable that its operand names. The operand missing has no
  // variable, and nofile names a file that does not exist; neither adds an entry, which is why the
  // faulty file gets index 2.
  const std::int32_t p = Load(KpsBuilder()
                                  .Label("main")
                                  .Op("ae", {"path"})
                                  .Op("ae", {"missing"})
                                  .Op("ae", {"nofile"})
                                  .Op("ae", {"faulty"})
                                  .Op("ab"));
  Define(p, "path", "child.kps");
  Define(p, "nofile", "nothing-here.kps");
  Define(p, "faulty", "faulty.kps");
  RunTimeSlice(system, p);
  ASSERT_EQ(system.programs.HighestIndex(), 1);
  EXPECT_EQ(At(1).fileName, "child.kps");
  EXPECT_EQ(At(1).pc, 3);
  EXPECT_EQ(system.variables.HighestIndex(), 2);  // the child has not run yet
  RunTimeSlice(system, 1);
  EXPECT_EQ(system.variables.HighestIndex(), 3);
  Slices(p, 3);
  EXPECT_EQ(system.programs.HighestIndex(), 2);  // the faulty file still gets its entry
  EXPECT_EQ(At(2).pc, 1);
}

TEST_F(FlowTest, RunOfAPathWithANulByteLoadsNothing) {
  // The name up to the NUL is a file; the name with it is none.
  testing::ScratchFolder folder;
  testing::WriteFile("child.kps", KpsBuilder().Label("main").Op("ab").Bytes());
  const std::int32_t p = Load(KpsBuilder().Label("main").Op("ae", {"path"}).Op("ab"));
  // The count of 11 takes in the NUL and the x after the nine characters of the file name.
  Define(p, "path", std::string("child.kps\0x", 11));
  Slices(p, 2);
  EXPECT_EQ(system.programs.HighestIndex(), 0);
  EXPECT_EQ(system.labels.Entries().size(), 1u);
  EXPECT_EQ(LoadProgram(system, std::string("child.kps\0", 10)), 0u);
  EXPECT_EQ(system.programs.HighestIndex(), 0);
}

}  // namespace
}  // namespace keplets
