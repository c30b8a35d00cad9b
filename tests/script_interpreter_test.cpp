#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "kernel/kernel.h"
#include "script/decoded_code.h"
#include "script/interpreter.h"
#include "script/labels.h"
#include "script/opcodes.h"
#include "tests/support/interpreter_model.h"
#include "tests/support/kps_builder.h"

namespace keplets {
namespace {

using testing::Instruction;
using testing::KpsBuilder;
using testing::PlainModel;

class InterpreterTest : public ::testing::Test, protected testing::ScriptHarness {};

// An ADD of n, n and 1 takes eight bytes, two for the opcode and two for each operand with its
// length byte. Counters expected below follow from that: three ADDs starting at 1 end at 1 + 3 * 8
// = 25.
std::string Adds(int count) {
  std::string code;
  for (int i = 0; i < count; ++i) code += Instruction("db", {"n", "n", "1"});
  return code;
}

TEST_F(InterpreterTest, ACounterPastTheEndMakesTheProgramIdle) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Op("ab"));
  // The code is two bytes long, so no opcode is found at 100: that pass makes the program idle and
  // a second one ends the slice. An idle program costs one cycle per call, hence 4 after two more
  // calls.
  At(p).pc = 100;
  const std::uint64_t before = Cycles();
  RunTimeSlice(system, p);
  EXPECT_EQ(Cycles() - before, 2u);
  EXPECT_EQ(At(p).pc, 0);
  RunTimeSlice(system, p);
  RunTimeSlice(system, p);
  EXPECT_EQ(Cycles() - before, 4u);
}

TEST_F(InterpreterTest, OneInstructionPerCallAndTwoCyclesForIt) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Raw(Adds(3)));
  Define(p, "n");
  const std::uint64_t before = Cycles();
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "n"), "1");
  EXPECT_EQ(Cycles() - before, 2u);
  // Two of the five slices run the remaining ADDs, the third finds no opcode past the end and sets
  // the counter to 0, and the last two find the program idle.
  Slices(p, 5);
  EXPECT_EQ(Get(p, "n"), "3");
  EXPECT_EQ(At(p).pc, 0);
}

TEST_F(InterpreterTest, OpcodesIgnoreLetterCase) {
  const std::int32_t p =
      Load(KpsBuilder().Label("main").Op("AA", {"target"}).Op("ab").Label("Target").Op("aB"));
  RunTimeSlice(system, p);
  EXPECT_EQ(At(p).pc, std::int32_t(FindLabel(system, p, "target")));
  RunTimeSlice(system, p);
  EXPECT_EQ(At(p).pc, std::int32_t(FindLabel(system, p, "target")));
}

TEST_F(InterpreterTest, UnknownOpcodesAndShortCodeMakeTheProgramIdle) {
  // An opcode needs both its bytes: d and a begin real opcodes but end the code here, and so they
  // count as unknown like zz.
  for (const std::string& code : {std::string("zz"), std::string("\0\0", 2), std::string("d"),
                                  std::string("bz"), std::string("a")}) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Raw(code));
    RunTimeSlice(system, p);
    EXPECT_EQ(At(p).pc, 0) << code;
  }
}

TEST_F(InterpreterTest, AnEmptyOperandTakesOneByte) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Op("ca", {""}).Op("ab"));
  RunTimeSlice(system, p);
  EXPECT_EQ(At(p).pc, 4);
}

// Instructions cut short by the end of the code: what was there is used, the
// counter moves the full way, and the next opcode read finds nothing.
struct TruncatedCase {
  std::string code;
  std::int32_t pcAfter;
  std::string n;  // the value of n (7 before) afterwards
};

TEST_F(InterpreterTest, OperandsRunningPastTheEnd) {
  // Counters follow from the lengths claimed, not from the bytes present. The first row has 2
  // bytes of opcode, two operands of 2, a length byte and 5, so it goes from 1 to 13 and adds the
  // one digit found, 7 + 1 = 8. The row with 0xff moves 2 + 1 + 255, then 1 for each missing
  // operand, to 261. Literals are split after \x05 and \x03 because the characters that follow
  // would be read as part of the hex escape.
  const TruncatedCase cases[] = {
      {"db\x01n\x01n\x05"
       "1",
       13, "8"},                     // the last operand has one of its five bytes
      {"db\x01n\x01n\x01", 9, "7"},  // its length byte but no text: empty, 0
      {"db\x01n\x01n", 8, "7"},      // no length byte: empty, 0
      {"db\x01n", 7, "0"},
      {"db", 6, "7"},  // no destination: nothing stored
      {"db\xff", 261, "7"},
      {"bh", 4, "7"},  // mode character missing
      {"da\x01n\x03"
       "ab",
       9, "ab"},
  };
  for (const TruncatedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.code));
    const std::int32_t p = Load(KpsBuilder().Label("main").Raw(c.code));
    Define(p, "n", "7");
    RunTimeSlice(system, p);
    EXPECT_EQ(At(p).pc, c.pcAfter);
    EXPECT_EQ(Get(p, "n"), c.n);
    RunTimeSlice(system, p);
    EXPECT_EQ(At(p).pc, 0);
  }
}

TEST_F(InterpreterTest, CountersOutsideTheCodeReadNothing) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Raw(Adds(2)));
  // The code has 16 bytes. At the largest counter the second opcode byte lies beyond the 32-bit
  // range, so stepping the counter must not overflow; 13 and 14 fall inside the second ADD, where
  // the bytes form no opcode.
  for (const std::int32_t pc :
       {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max() - 1, -1,
        -5, std::numeric_limits<std::int32_t>::min(), 13, 14}) {
    At(p).pc = pc;
    RunTimeSlice(system, p);
    EXPECT_EQ(At(p).pc, 0) << pc;
  }
}

TEST_F(InterpreterTest, ALabelInsideAnOperandRunsWhatItPointsAt) {
  // The operand "xab" holds the bytes of HOLD at positions 9 and 10.
  const std::int32_t p =
      Load(KpsBuilder().Label("main").Op("db", {"n", "n", "xab"}).LabelAt("inner", "9").Op("ad"));
  Define(p, "n");
  RunTimeSlice(system, p);
  EXPECT_EQ(At(p).pc, 11);
  // The slice before read bytes 9 and 10 as operand text and now they are an opcode, so what is
  // known of an instruction must belong to the address it was entered at. HOLD then stays at 9,
  // and n keeps the 0 it got from the undefined xab.
  StartHandler(system, p, "inner", HandlerCause::Timer);
  ASSERT_EQ(At(p).pc, 9);
  Slices(p, 3);
  EXPECT_EQ(At(p).pc, 9);
  EXPECT_EQ(Get(p, "n"), "0");
}

TEST_F(InterpreterTest, PauseSkipsFortyNineCallsAndResumesInTheFiftieth) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Op("ad").Raw(Adds(1)));
  Define(p, "n");
  RunTimeSlice(system, p);
  // The pass after PAUSE, in the same call, already counts one slice off.
  EXPECT_EQ(At(p).wait, 49);
  const std::uint64_t before = Cycles();
  Slices(p, 49);
  EXPECT_EQ(Cycles() - before, 49u);
  EXPECT_EQ(Get(p, "n"), "");
  RunTimeSlice(system, p);  // the 50th call after PAUSE
  EXPECT_EQ(Get(p, "n"), "1");
}

TEST_F(InterpreterTest, AHandlerStartedDuringAPauseRunsWhenThePauseIsOver) {
  const std::int32_t p =
      Load(KpsBuilder().Label("main").Op("ad").Op("ab").Label("Go_Click()").Raw(Adds(1)));
  Define(p, "n");
  RunTimeSlice(system, p);
  // Starting the handler moves the counter but leaves the wait alone. The HOLD behind the PAUSE
  // would keep n empty if the counter had not moved.
  StartHandler(system, p, "Go_Click()", HandlerCause::Click);
  Slices(p, 49);
  EXPECT_EQ(Get(p, "n"), "");
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "n"), "1");
}

TEST_F(InterpreterTest, PaceAStartsABurstOfAThousand) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Op("bh").Raw("a").Raw(Adds(1500)));
  Define(p, "n");
  const std::uint64_t before = Cycles();
  RunTimeSlice(system, p);
  // PACE sets the budget to 1000 and uses one of it itself, which leaves 999 ADDs; the 1000
  // instructions and the closing pass make 1001 cycles. The next slice starts with a budget of 1
  // again.
  EXPECT_EQ(Get(p, "n"), "999");
  EXPECT_EQ(Cycles() - before, 1001u);
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "n"), "1000");
}

TEST_F(InterpreterTest, BurstEndings) {
  struct BurstCase {
    const char* what;
    std::string code;
    std::string n;
  };
  // The rows count the ADDs of a single slice. A second PACE sets the budget anew and does not add
  // to it: 500 + 999 = 1499. PACE b outside a burst is itself the one instruction of the slice, so
  // n stays empty.
  const BurstCase cases[] = {
      {"capital A", "bhA" + Adds(1200), "999"},
      {"second PACE a restarts the budget", "bha" + Adds(500) + "bha" + Adds(2000), "1499"},
      {"a jump ends it", "bha" + Adds(2) + Instruction("aa", {"main"}) + Adds(5), "2"},
      {"PACE b ends it", "bha" + Adds(1) + "bhb" + Adds(5), "1"},
      {"PACE b outside a burst", "bhb" + Adds(5), ""},
      {"a pause ends it", "bha" + Adds(3) + "ad" + Adds(5), "3"},
  };
  for (const BurstCase& c : cases) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Raw(c.code));
    Define(p, "n");
    RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "n"), c.n) << c.what;
  }
}

TEST_F(InterpreterTest, HoldRepeatsUntilTheBudgetIsSpent) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Op("bh").Raw("a").Label("h").Op("ab"));
  const std::uint64_t before = Cycles();
  RunTimeSlice(system, p);
  // PACE and 999 HOLDs are 1000 instructions, and the closing pass is the last cycle; repeating at
  // one address does not end the burst early.
  EXPECT_EQ(Cycles() - before, 1001u);
  EXPECT_EQ(At(p).pc, std::int32_t(FindLabel(system, p, "h")));
  RunTimeSlice(system, p);
  EXPECT_EQ(Cycles() - before, 1003u);
}

TEST_F(InterpreterTest, AMissIsLookedUpAgainOnceTheVariableExists) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Raw(Adds(1)).Op("aa", {"main"}));
  Slices(p, 2);
  // -1 is the index of an empty table: the ADD stored nothing and defined nothing. The same ADD is
  // next in line when n appears, so it has to search again after its earlier miss.
  EXPECT_EQ(system.variables.HighestIndex(), -1);
  Define(p, "n", "41");
  RunTimeSlice(system, p);
  EXPECT_EQ(Get(p, "n"), "42");
}

TEST_F(InterpreterTest, VariablesAreReadByTheNumberRules) {
  // Adding 0 makes the rounded reading visible. Halves go to the even neighbour, trailing letters
  // are ignored, and 2147483648, one too large for 32 bits, comes out as -2147483648.
  const std::pair<const char*, const char*> cases[] = {
      {"1.5", "2"}, {"2.5", "2"},   {"3.5", "4"},    {" 3", "3"},     {"abc", "0"},
      {"", "0"},    {"&H10", "16"}, {"1e3", "1000"}, {"12abc", "12"}, {"2147483648", "-2147483648"},
      {"-7", "-7"}, {"0009", "9"},
  };
  for (const auto& [value, sum] : cases) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Op("db", {"r", "v", "0"}));
    Define(p, "r");
    Define(p, "v", value);
    RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "r"), sum) << '"' << value << '"';
  }
}

TEST_F(InterpreterTest, NumberLiteralsAreThoseThatPrintBackTheSame) {
  // The variable named like the literal holds 70, so a term taken for a name would show. 1e+17 is
  // a literal because it prints back in that form; being far outside 32 bits it becomes
  // -2147483648 and is not reduced modulo 2^32.
  const std::pair<const char*, const char*> literals[] = {{"5", "5"},
                                                          {"-3", "-3"},
                                                          {"1.5", "2"},
                                                          {"-2147483648", "-2147483648"},
                                                          {"1e+17", "-2147483648"}};
  for (const auto& [term, sum] : literals) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Op("db", {"r", term, "0"}));
    Define(p, "r");
    Define(p, term, "70");
    RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "r"), sum) << term;
  }
  // These texts print back differently from how they are written, 05 as 5 and 1e3 as 1000, so they
  // name variables. The empty text reads as 0 and is a name too.
  for (const char* name : {"05", "+5", "5.0", "1e3", " 5", "5 ", ""}) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Op("db", {"r", name, "0"}));
    Define(p, "r");
    Define(p, name, "70");
    RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "r"), "70") << '"' << name << '"';
  }
}

TEST_F(InterpreterTest, TextOperandsQuotedOrNamed) {
  // A literal needs a quote at both ends. A lone quote is its own first and last character and
  // gives an empty text, three quotes give one, and a text with just the opening quote is a
  // variable's name, which is why "x and "a are defined below.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"\"hello\"", "\"\"", "hello"}, {"\"", "\"x", "X"},     {"hello", "\"!\"", "hi!"},
      {"\"a", "\"\"", "A"},           {"\"\"\"", "\"", "\""},
  };
  for (const auto& [a, b, joined] : cases) {
    const std::int32_t p = Load(KpsBuilder().Label("main").Op("df", {"r", a, b}));
    Define(p, "r");
    Define(p, "hello", "hi");
    Define(p, "\"x", "X");
    Define(p, "\"a", "A");
    RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "r"), joined) << a << ' ' << b;
  }
}

TEST_F(InterpreterTest, VariablesAreScopedByProgramNumber) {
  const KpsBuilder builder = KpsBuilder().Label("main").Raw(Adds(1));
  const std::int32_t first = Load(builder);
  const std::int32_t second = Load(builder);
  Define(first, "n", "10");
  Define(second, "N", "20");
  RunTimeSlice(system, first);
  RunTimeSlice(system, second);
  EXPECT_EQ(Get(first, "n"), "11");
  EXPECT_EQ(Get(second, "n"), "21");
  std::string scoped = std::to_string(At(second).number) + ".n";
  EXPECT_EQ(system.variables.GetVariable(scoped), "21");
}

// Loading programs in the middle of a burst moves the program table; the
// slice must go on with its own program found afresh.
TEST_F(InterpreterTest, ProgramsStartedDuringABurstDoNotDisturbIt) {
  testing::ScratchFolder folder;
  testing::WriteFile("child.kps", KpsBuilder().Label("main").Op("ab").Bytes());
  // PACE, 40 RUNs, two ADDs and the HOLD fit into one burst of 1000, so the ADDs run in the same
  // slice as the loads. The children stay at 1 because they get no slice here.
  std::string code = "bha";
  for (int i = 0; i < 40; ++i) code += Instruction("ae", {"path"});
  code += Adds(2) + Instruction("ab");
  const std::int32_t p = Load(KpsBuilder().Label("main").Raw(code));
  Define(p, "n");
  Define(p, "path", "child.kps");
  RunTimeSlice(system, p);
  EXPECT_EQ(system.programs.HighestIndex(), 40);
  EXPECT_EQ(Get(p, "n"), "2");
  EXPECT_EQ(system.programs.entries[40].pc, 1);
}

TEST_F(InterpreterTest, CopiedProgramsRunOnTheirOwn) {
  const std::int32_t p = Load(KpsBuilder().Label("main").Raw(Adds(3)));
  Define(p, "n");
  RunTimeSlice(system, p);
  // The copy takes counter and number along. A shared number means a shared n, which the two raise
  // from 1 to 4 in turn, while the counters move apart: p runs two ADDs from 1 to 17, the copy two
  // from 9 to 25.
  system.programs.entries.push_back(system.programs.entries[std::size_t(p)]);
  const std::int32_t copy = system.programs.HighestIndex();
  Slices(copy, 1);
  EXPECT_EQ(Get(p, "n"), "2");
  Slices(p, 1);
  Slices(copy, 1);
  EXPECT_EQ(Get(p, "n"), "4");
  EXPECT_EQ(At(p).pc, 17);
  EXPECT_EQ(At(copy).pc, 25);
}

// A long code of short instructions decodes to far more bytes than it has;
// what is kept of it stays within a multiple of the code, and the program
// runs the same when older instructions have to be decoded again.
TEST_F(InterpreterTest, DecodedCodeStaysWithinAMultipleOfTheCode) {
  // An ADD of three empty operands is five bytes and stores nothing, as no variable has that name.
  // With PACE and the counting ADD a block has 902 instructions, fewer than the 1000 of a burst,
  // so the next PACE renews the budget before it runs out and n grows by one per block.
  const std::string empty = Instruction("db", {"", "", ""});
  std::string block = "bha";
  for (int i = 0; i < 900; ++i) block += empty;
  block += Instruction("db", {"n", "n", "1"});
  std::string code;
  for (int i = 0; i < 120; ++i) code += block;
  const std::int32_t p = Load(KpsBuilder().Label("main").Raw(code));
  Define(p, "n");
  for (int round = 1; round <= 2; ++round) {
    while (At(p).pc != 0) RunTimeSlice(system, p);
    EXPECT_EQ(Get(p, "n"), std::to_string(120 * round));
    EXPECT_LE(system.decoded.Of(At(p), p).HeapBytes(), 24 * code.size() + (16u << 20));
    // The program is idle by now; starting it at main again with n kept makes the second round end
    // at 240.
    StartHandler(system, p, "main", HandlerCause::Timer);
  }
}

// Random bytes, and real files with random damage, load and run without a
// crash and without a slice that does not end.
TEST(InterpreterFuzz, AnyBytesLoadAndRun) {
  testing::ScratchFolder folder;  // for the debug log of the panics
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  int panics = 0;
  std::mt19937 random(20240611);
  const std::string sample = KpsBuilder()
                                 .Label("main")
                                 .Op("ca", {"n"})
                                 .Op("cb", {"s"})
                                 .Label("loop")
                                 .Op("bh", {})
                                 .Raw("a")
                                 .Op("db", {"n", "n", "1"})
                                 .Op("df", {"s", "s", "\"x\""})
                                 .Op("da", {"s", "System.OS.Mouse.X"})
                                 .Op("de", {"n", "n", "n"})
                                 .Op("aa", {"loop"})
                                 .Label("Other")
                                 .Op("ad")
                                 .Op("ab")
                                 .Bytes();
  const std::string opcodes[] = {"aa", "ab", "ad", "ae", "b1", "ba", "bc", "be", "bg",
                                 "bh", "bi", "bj", "bk", "bl", "ca", "cb", "da", "db",
                                 "dc", "dd", "de", "df", "dg", "ZZ", "bha"};
  for (int file = 0; file < 300; ++file) {
    std::string bytes;
    switch (file % 3) {
      case 0: {
        const int length = std::uniform_int_distribution<int>(0, 300)(random);
        for (int i = 0; i < length; ++i) bytes += char(random());
        // Files 0, 6, 12 and so on get the five bytes KPS1 and 1 written over their start, which
        // is half of the purely random ones. A string shorter than five bytes grows to that
        // length.
        if (file % 2 == 0) bytes.replace(0, std::min<std::size_t>(5, bytes.size()), "KPS1\x01");
        break;
      }
      case 1: {
        bytes = sample;
        const int flips = std::uniform_int_distribution<int>(1, 8)(random);
        for (int i = 0; i < flips; ++i)
          bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)] =
              char(random());
        bytes.resize(
            std::uniform_int_distribution<std::size_t>(bytes.size() / 2, bytes.size())(random));
        break;
      }
      default: {
        KpsBuilder builder;
        builder.Label("main");
        for (int i = 0; i < 30; ++i) {
          const std::string& op = opcodes[random() % std::size(opcodes)];
          builder.Raw(op);
          // The operand count ignores what the opcode takes, so the bytes that follow may be read
          // out of step. Labels may also lie outside the code.
          const int operands = int(random() % 4);
          for (int k = 0; k < operands; ++k)
            builder.Raw(testing::Operand(random() % 3 ? "n" : "main"));
          if (random() % 5 == 0) builder.LabelAt("x", std::to_string(random() % 400));
        }
        bytes = builder.Bytes();
        break;
      }
    }
    SCOPED_TRACE(file);
    testing::ScriptHarness harness;
    harness.test.platform.TextConsole().SetOutput(nowhere);
    StartUp(harness.system);  // the Desktop, for the Keplet instructions
    const std::int32_t p = testing::AddParsedProgram(harness.system, bytes);
    harness.Define(p, "n", "1");
    harness.Define(p, "s");
    try {
      for (int slice = 0; slice < 2000; ++slice) {
        RunTimeSlice(harness.system, p);
        // 97 is odd, so its multiples alternate between even and odd slices and the handlers
        // between main and x. Without such restarts a program that has gone idle would do nothing
        // in the remaining slices.
        if (slice % 97 == 0)
          StartHandler(harness.system, p, slice % 2 ? "x" : "main", HandlerCause::Timer);
      }
    } catch (const ProcessExit&) {
      ++panics;  // a KOPEN of nothing: the system stops, as it should
    }
  }
  // Closed after the loop, because the harness of each round has it as its output until the round
  // ends.
  std::fclose(nowhere);
  EXPECT_LT(panics, 100);
}

// Random straight-line code of the flow instructions, names drawn from small
// pools so that operands meet the same variables, labels point at
// instruction starts and into operands, and the code may stop anywhere.
std::string RandomFlowCode(std::mt19937& random) {
  const auto pick = [&](std::initializer_list<const char*> pool) {
    return std::string(pool.begin()[random() % pool.size()]);
  };
  const auto var = [&] { return pick({"n", "N", "m", "s", "05", "t"}); };
  const auto num = [&] {
    return pick({"n", "m", "1", "-3", "2.5", "05", "7", "0", "-1", "65536", "2147483647",
                 "-2147483648", "x", "N"});
  };
  const auto txt = [&] {
    return pick({"s", "\"ab\"", "\"", "n", "\"\"", "t", "m", "\"7\"", "\"0\"", "\"-\""});
  };
  std::string code;
  const int count = 1 + int(random() % 24);
  for (int i = 0; i < count; ++i) {
    switch (random() % 12) {
      case 0:
        code += Instruction("aa", {pick({"main", "L1", "loop", "LOOP", "missing"})});
        break;
      case 1:
        code += "ab";
        break;
      case 2:
        // Two times in three this is a LET without operands: the bytes that follow are taken as
        // its operands, so a next instruction beginning with the letter a supplies a length of 97
        // and is swallowed with what comes after.
        code += random() % 3 ? "da" : "ad";
        break;
      case 3:
        code += std::string("bh") + pick({"a", "A", "x"});
        break;
      case 4:
        code += Instruction(random() % 2 ? "ca" : "cb", {var()});
        break;
      case 5:
        code += Instruction("da", {var(), pick({"12", "System.OS.X", "system.os.x", "system.", "s",
                                                "System.OS.Late", "007", " 7", "7.0", "&H7", "-0",
                                                "System.OS.Mouse.X"})});
        break;
      case 6:
        code += Instruction("df", {var(), txt(), txt()});
        break;
      default: {
        const char* ops[] = {"db", "db", "dc", "dd", "de", "DB"};
        // Mostly counters: the destination as one of the terms.
        const std::string d = var();
        const std::string a = random() % 2 ? d : num(), b = random() % 3 ? num() : d;
        code += Instruction(ops[random() % 6], {d, a, b});
        break;
      }
    }
  }
  // One code in four is cut, to a length from 1 up to the whole. The branches above add at least
  // two bytes each, so the remainder is not taken of 0.
  if (random() % 4 == 0) code.resize(1 + random() % code.size());
  return code;
}

// Texts that outside writers put into the store: canonical numbers, and texts
// that read as numbers but are not what IntegerToText gives.
const char* const kOutsideTexts[] = {
    "7",  "007", "-1", "abc", "",    "99",  "9",  "1.5", "2147483647", "123456789012345678",
    "10", "-10", " 3", " 7",  "7.0", "&H7", "-0", "+7"};

TEST(InterpreterModel, CachesNeverChangeWhatAProgramDoes) {
  std::mt19937 random(4242);
  const char* labelNames[] = {"main", "L1", "l1", "loop", "LOOP", "Tick"};
  const auto outsideText = [&] {
    return std::string(kOutsideTexts[random() % std::size(kOutsideTexts)]);
  };
  int comparedSlices = 0;
  for (int scenario = 0; scenario < 400; ++scenario) {
    SCOPED_TRACE(scenario);
    testing::ScriptHarness real;
    // Every fourth with the found operands looked up again on every run; the
    // interpreter's other shortcuts each off in a random half.
    if (scenario % 4 == 3) real.system.shortcuts.Set(Shortcuts::kDecodedOperands, false);
    for (const std::uint32_t bit :
         {Shortcuts::kIdleSlices, Shortcuts::kStraightRuns, Shortcuts::kSharedLiterals})
      if (random() % 2) real.system.shortcuts.Set(bit, false);
    PlainModel model;
    const int programCount = 1 + int(random() % 3);
    for (int p = 0; p < programCount; ++p) {
      const std::string code = RandomFlowCode(random);
      KpsBuilder builder;
      builder.LabelAt("main", "1");
      for (int l = int(random() % 5); l > 0; --l)
        builder.LabelAt(labelNames[random() % std::size(labelNames)],
                        std::to_string(1 + random() % (code.size() + 2)));
      builder.Raw(code);
      const std::int32_t index = real.Load(builder);
      // Numbers are not unique: two programs may share their variables.
      if (p > 0 && random() % 3 == 0) real.At(index).number = real.At(index - 1).number;
      model.programs.push_back({real.At(index).code, real.At(index).pc, 0, real.At(index).number});
    }
    model.labels = real.system.labels.Entries();
    const auto define = [&](const std::string& name, std::string value) {
      std::string type = "integer";
      real.system.variables.DefineVariable(name, type, value);
      model.variables.push_back({LowerCase(name), value});
    };
    define("System.OS.X", "12");
    define("System.OS.Mouse.X", "5");
    for (int p = 0; p < programCount; ++p)
      for (const char* name : {"n", "m", "s"})
        if (random() % 4) define(model.Scoped(p, name), outsideText());

    for (int step = 0; step < 300 && !model.unsupported; ++step) {
      const auto p = std::int32_t(random() % std::uint32_t(programCount));
      const auto anyVariable = [&] { return std::int32_t(random() % model.variables.size()); };
      switch (random() % 48) {
        case 0:
        case 1: {  // a text written from outside, straight into the entry
          const std::int32_t i = anyVariable();
          const std::string value = outsideText();
          real.system.variables.At(i).value.SetText(value);
          model.variables[std::size_t(i)].value = value;
          break;
        }
        case 2: {  // a number written from outside, as the kernel writes the mouse
          const std::int32_t i = anyVariable();
          const auto number = std::int32_t(random() % 3 ? random() % 200 : random());
          real.system.variables.At(i).value.SetInteger(number);
          model.variables[std::size_t(i)].value = IntegerToText(number);
          break;
        }
        case 3: {  // by name, and read back, as the kernel and the dumps do
          std::string name = model.variables[std::size_t(anyVariable())].name;
          const std::string value = outsideText();
          real.system.variables.SetVariable(name, value);
          model.variables[std::size_t(model.FindVariable(name))].value = value;
          std::string again = model.variables[std::size_t(anyVariable())].name;
          ASSERT_EQ(real.system.variables.GetVariable(again),
                    model.variables[std::size_t(model.FindVariable(again))].value);
          break;
        }
        case 4:  // a late definition, perhaps of a name an instruction missed
          define(model.Scoped(p, random() % 2 ? "t" : "N"), outsideText());
          break;
        case 5:
          define("System.OS.Late", "late");
          break;
        case 6: {
          const char* label = labelNames[random() % std::size(labelNames)];
          StartHandler(real.system, p, label, HandlerCause::Timer);
          model.programs[std::size_t(p)].pc = std::int32_t(model.FindLabelPlain(p, label));
          break;
        }
        case 7: {
          const std::string name = labelNames[random() % std::size(labelNames)];
          const auto address =
              std::uint32_t(random() % (model.programs[std::size_t(p)].code.size() + 3));
          RegisterLabel(real.system, p, name, address);
          model.labels = real.system.labels.Entries();
          break;
        }
        case 8: {  // anywhere, also into the middle of an instruction
          const auto pc = std::int32_t(random() % (model.programs[std::size_t(p)].code.size() + 3));
          real.At(p).pc = pc;
          model.programs[std::size_t(p)].pc = pc;
          break;
        }
        case 9: {  // a program takes another's number, and so its variables
          const auto other = std::int32_t(random() % std::uint32_t(programCount));
          real.system.programs.Renumber(p, real.At(other).number);
          model.programs[std::size_t(p)].number = model.programs[std::size_t(other)].number;
          break;
        }
        default:
          break;
      }
      // Now one slice, now a whole pass's slices of every program in turn.
      if (random() % 4 == 0) {
        for (int q = 0; q < programCount && !model.unsupported; ++q) model.Slice(q);
        if (model.unsupported) break;
        RunTimeSlices(real.system, programCount - 1);
      } else {
        model.Slice(p);
        if (model.unsupported) break;
        RunTimeSlice(real.system, p);
      }
      ++comparedSlices;
      ASSERT_EQ(real.Cycles(), model.cycles) << step;
      for (int q = 0; q < programCount; ++q) {
        ASSERT_EQ(real.At(q).pc, model.programs[std::size_t(q)].pc) << step << " program " << q;
        ASSERT_EQ(real.At(q).wait, model.programs[std::size_t(q)].wait) << step;
      }
      const auto& entries = real.system.variables.Entries();
      ASSERT_EQ(entries.size(), model.variables.size()) << step;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(entries[i].name, model.variables[i].name) << step;
        // Read from a copy, which makes a number's text there and leaves the
        // store's value unread, as the next slices would find it.
        const VariableValue copy = entries[i].value;
        ASSERT_EQ(copy.Text(), model.variables[i].value) << step << ' ' << entries[i].name;
      }
    }
  }
  EXPECT_GT(comparedSlices, 40000);
}

// The page's inspector sets and clears the observer while the system runs:
// it sees the instructions of the slices run while it is set, and no others,
// and the program runs the same either way.
TEST_F(InterpreterTest, AnObserverSetAndClearedBetweenSlicesSeesOnlyItsOwnSlices) {
  struct Counting final : ProgramObserver {
    std::vector<std::int32_t> addresses;
    void InstructionDone(const System&, std::int32_t, std::int32_t address) override {
      addresses.push_back(address);
    }
    void HandlerStarted(const System&, std::int32_t, std::string_view, HandlerCause) override {}
  } counting;
  const std::int32_t watched = Load(KpsBuilder().Label("main").Raw(Adds(6)));
  const std::int32_t plain = Load(KpsBuilder().Label("main").Raw(Adds(6)));
  Define(watched, "n");
  Define(plain, "n");
  const std::int32_t step = std::int32_t(Adds(1).size());
  for (int slice = 0; slice < 6; ++slice) {
    system.observer = slice >= 2 && slice < 4 ? &counting : nullptr;
    RunTimeSlice(system, watched);
    system.observer = nullptr;
    RunTimeSlice(system, plain);
  }
  EXPECT_EQ(counting.addresses, (std::vector<std::int32_t>{1 + 2 * step, 1 + 3 * step}));
  EXPECT_EQ(Get(watched, "n"), "6");
  EXPECT_EQ(Get(plain, "n"), "6");
}

}  // namespace
}  // namespace keplets
