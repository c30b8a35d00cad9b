// The playground's calls into the system (web/playground_exports.cpp), built
// natively: the assembler's answer is kpsasm's, the inspector's trace keeps
// the last lines of one program and observes only while it is on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "assembly/assemble_file.h"
#include "assembly/assembler.h"
#include "base/json.h"
#include "script/interpreter.h"
#include "tests/support/kps_builder.h"
#include "tests/support/test_system.h"
#include "web/playground_exports.h"

namespace keplets {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

constexpr const char* kCounter = R"(main:
    DIMINT n
    LET ghost 1
loop:
    ADD n n 1
    JUMP loop
)";

TEST(PlaygroundAssembler, TheProblemsAreKpsasmsOwnLines) {
  ScratchFolder folder;
  const std::string source = std::string(kCounter) + "    FOO x\n";
  WriteFile("user.kasm", source);
  std::ostringstream kpsasm;
  EXPECT_EQ(kps::AssembleFile("user.kasm", "user.kps", kpsasm), 1);
  std::string bytes = "left over";
  const std::string answer = AssembleForPage(source, "user.kasm", bytes);
  EXPECT_TRUE(answer.starts_with("{\"ok\":false,")) << answer;
  EXPECT_EQ(bytes, "");
  std::istringstream lines(kpsasm.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_NE(answer.find("\"text\":" + JsonString(line)), std::string::npos) << line;
  EXPECT_EQ(count, 2);  // the unknown instruction and the lost store
  EXPECT_NE(answer.find("\"rule\":\"undefined-variable\""), std::string::npos);
}

TEST(PlaygroundAssembler, AnAssembledSourceGivesTheProgramAndItsCodeLines) {
  std::string bytes;
  const std::string answer = AssembleForPage(kCounter, "user.kasm", bytes);
  EXPECT_EQ(bytes, kps::Assemble(kCounter).bytes);
  EXPECT_TRUE(answer.starts_with("{\"ok\":true,")) << answer;
  // Each instruction's address as the program counter holds it, and its line.
  EXPECT_NE(answer.find("\"codeLines\":[[1,2],[5,3],[15,5],[23,6]]"), std::string::npos) << answer;
}

TEST(PlaygroundInspector, LastLinesKeepsTheLastOfOneProgram) {
  LastLines lines(3);
  std::ostream out(&lines);
  lines.Restart(1);
  for (int pass = 1; pass <= 6; ++pass) out << pass << "\t1\tline\n" << pass << "\t12\tother\n";
  EXPECT_EQ(lines.Text(), "4\t1\tline\n5\t1\tline\n6\t1\tline\n");
  lines.Restart(12);
  out << "7\t12\tother\n";
  EXPECT_EQ(lines.Text(), "7\t12\tother\n");
}

TEST(PlaygroundInspector, TheTraceObservesOnlyWhileItIsOn) {
  testing::TestSystem test;
  System& system = test.system;
  const std::int32_t program = testing::AddParsedProgram(system, kps::Assemble(kCounter).bytes);
  for (int slice = 0; slice < 3; ++slice) RunTimeSlice(system, program);
  EXPECT_NE(Inspector::Programs(system).find("\"state\":\"running\""), std::string::npos);
  EXPECT_NE(Inspector::Variables(system, program, {"n", "nothing"})
                .find("\"watched\":[{\"name\":\"n\",\"type\":\"integer\",\"value\":\"1\"},"
                      "{\"name\":\"nothing\",\"value\":null}]"),
            std::string::npos);
  EXPECT_EQ(Inspector::Variables(system, program + 1, {}), "null");

  Inspector inspector;
  inspector.StartTrace(system, program, {"n"});
  EXPECT_NE(system.observer, nullptr);
  for (int slice = 0; slice < 4; ++slice) {
    inspector.SetPass(slice + 1);
    RunTimeSlice(system, program);
  }
  const std::string traced = inspector.TraceLines();
  EXPECT_TRUE(traced.starts_with("1\t0\t23\tJUMP loop\tpc=15\n1\t0\twatch\tn\t\"\" -> \"1\"\n"))
      << traced;
  inspector.StopTrace(system);
  EXPECT_EQ(system.observer, nullptr);
  for (int slice = 0; slice < 4; ++slice) RunTimeSlice(system, program);
  EXPECT_EQ(inspector.TraceLines(), traced);  // nothing more once it is off
}

}  // namespace
}  // namespace keplets
