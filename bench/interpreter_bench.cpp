// The interpreter's speed on what programs run most, in PACE a bursts: the
// four arithmetic instructions on a variable and a literal, LET of a literal
// text, CAT of two short texts into a third; an ADD burst again with a
// thousand other programs loaded (their variables and labels in the tables
// before its own); and a JUMP loop without a burst, one instruction per pass
// of the main loop.
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_ratio.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"
#include "script/interpreter.h"
#include "script/kps_file.h"
#include "script/programs.h"

namespace keplets {
namespace {

std::string Instruction(const std::string& opcode, const std::vector<std::string>& operands) {
  std::string bytes = opcode;
  for (const std::string& operand : operands) AppendKpsText(bytes, operand);
  return bytes;
}

// main: DIMINT c; DIMSTR a, s, x, y; LET c 12345; LET x abc; LET y defgh;
// loop: PACE a; 999 x the instruction; JUMP loop. A burst runs PACE and the
// 999 instructions; the JUMP then runs alone in the next call. Two calls:
// 1001 instructions.
constexpr int kBurstLength = 999;
constexpr int kInstructionsPerLoop = kBurstLength + 2;

std::string BurstProgram(const std::string& instruction) {
  std::string code;
  for (const char* name : {"c", "i"}) code += Instruction("ca", {name});
  for (const char* name : {"a", "s", "x", "y"}) code += Instruction("cb", {name});
  code += Instruction("da", {"c", "12345"}) + Instruction("da", {"x", "abc"}) +
          Instruction("da", {"y", "defgh"});
  const std::size_t loop = code.size() + 1;
  code += "bha";
  for (int i = 0; i < kBurstLength; ++i) code += instruction;
  code += Instruction("aa", {"loop"});
  KpsFile file;
  file.labels = {{"main", "1"}, {"loop", std::to_string(loop)}};
  file.code = std::move(code);
  return WriteKpsFile(file);
}

struct Bench {
  HeadlessPlatform platform;
  System system{platform};
  std::int32_t program = 0;

  Bench(const std::string& instruction, int others) {
    const std::string bytes = BurstProgram(instruction);
    for (int i = 0; i <= others; ++i) {
      AddProgram(system, "burst.kps");
      program = system.programs.HighestIndex();
      ParseProgram(system, bytes, program);
      // Its set-up, then the first burst: the code is decoded.
      for (int s = 0; s < 12; ++s) RunTimeSlice(system, program);
    }
  }
};

void RunBursts(benchmark::State& state, const std::string& instruction, int others = 0) {
  Bench bench(instruction, others);
  for (auto _ : state) {
    RunTimeSlice(bench.system, bench.program);
    RunTimeSlice(bench.system, bench.program);
  }
  state.SetItemsProcessed(state.iterations() * kInstructionsPerLoop);
  // Seconds per instruction (printed as, say, 21.3n for 21.3 ns).
  state.counters["per_instruction"] =
      benchmark::Counter(kInstructionsPerLoop, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

const std::string kAdd = Instruction("db", {"c", "c", "1"});

void BM_AddBursts(benchmark::State& state) { RunBursts(state, kAdd); }
BENCHMARK(BM_AddBursts);

void BM_SubBursts(benchmark::State& state) { RunBursts(state, Instruction("dc", {"c", "c", "1"})); }
BENCHMARK(BM_SubBursts);

// A factor of -1 and a divisor of -1 flip the sign: the value and its text
// change on every instruction, as with a sum.
void BM_MulBursts(benchmark::State& state) {
  RunBursts(state, Instruction("dd", {"c", "c", "-1"}));
}
BENCHMARK(BM_MulBursts);

void BM_DivBursts(benchmark::State& state) {
  RunBursts(state, Instruction("de", {"c", "c", "-1"}));
}
BENCHMARK(BM_DivBursts);

void BM_LetBursts(benchmark::State& state) { RunBursts(state, Instruction("da", {"a", "hello"})); }
BENCHMARK(BM_LetBursts);

void BM_CatBursts(benchmark::State& state) { RunBursts(state, Instruction("df", {"s", "x", "y"})); }
BENCHMARK(BM_CatBursts);

void BM_AddBurstsWith1000Programs(benchmark::State& state) { RunBursts(state, kAdd, 1000); }
BENCHMARK(BM_AddBurstsWith1000Programs);

// loop: JUMP loop, the only program, run by whole passes of the headless main
// loop: one instruction per pass.
void BM_JumpLoopPasses(benchmark::State& state) {
  HeadlessPlatform platform;
  System system(platform);
  StartUp(system);
  KpsFile file;
  file.labels = {{"main", "1"}};
  file.code = Instruction("aa", {"main"});
  AddProgram(system, "jump.kps");
  ParseProgram(system, WriteKpsFile(file), system.programs.HighestIndex());
  for (auto _ : state) RunPass(system);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JumpLoopPasses);

}  // namespace
}  // namespace keplets

int main(int argc, char** argv) {
  return keplets::bench::RunBenchmarks(argc, argv, [](const keplets::bench::RatioReporter& r) {
    r.PrintTimeRatio("BM_AddBurstsWith1000Programs", "BM_AddBursts");
  });
}
