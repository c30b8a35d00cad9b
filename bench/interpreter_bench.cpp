// The interpreter's speed on what programs run most, in PACE a bursts: the
// four arithmetic instructions on a variable and a literal, LET of a literal
// text, CAT of two short texts into a third, LET of a literal then ADD of the
// variable it set (a new text read as a number every time); an ADD burst
// again with a thousand other programs loaded (their variables and labels in
// the tables before its own). And whole passes of the main loop: with a shell
// that has no code, with one program in a JUMP loop (one instruction per
// pass), and with a thousand programs each in an ADD and JUMP loop.
#include <cstdio>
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

// main: DIMINT c; DIMSTR a, s, x, y, t; LET c 12345; LET x abc; LET y defgh;
// loop: PACE a; 999 x the instruction; JUMP loop. A burst runs PACE and the
// 999 instructions; the JUMP then runs alone in the next call. Two calls:
// 1001 instructions.
constexpr int kBurstLength = 999;
constexpr int kInstructionsPerLoop = kBurstLength + 2;

std::string BurstProgram(const std::string& instruction, int copies = kBurstLength) {
  std::string code;
  for (const char* name : {"c", "i"}) code += Instruction("ca", {name});
  for (const char* name : {"a", "s", "x", "y", "t"}) code += Instruction("cb", {name});
  code += Instruction("da", {"c", "12345"}) + Instruction("da", {"x", "abc"}) +
          Instruction("da", {"y", "defgh"});
  const std::size_t loop = code.size() + 1;
  code += "bha";
  for (int i = 0; i < copies; ++i) code += instruction;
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

  Bench(const std::string& instruction, int others, int copies = kBurstLength) {
    const std::string bytes = BurstProgram(instruction, copies);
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

// LET t 12 then ADD c c t, 499 times: with PACE and the JUMP, which then runs
// inside the burst, 1000 instructions in one call. Timed per pair.
constexpr int kPairs = 499;
void BM_LetAddPairs(benchmark::State& state) {
  Bench bench(Instruction("da", {"t", "12"}) + Instruction("db", {"c", "c", "t"}), 0, kPairs);
  for (auto _ : state) RunTimeSlice(bench.system, bench.program);
  state.SetItemsProcessed(state.iterations() * kPairs);
  state.counters["per_pair"] = benchmark::Counter(
      kPairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LetAddPairs);

// A started system with one program of the code given, as the shell.
struct Machine {
  HeadlessPlatform platform;
  System system{platform};
  explicit Machine(const KpsFile& shell, int copies = 1) {
    StartUp(system);  // no shell file where the benchmark runs: nothing loaded
    const std::string bytes = WriteKpsFile(shell);
    for (int i = 0; i < copies; ++i) {
      AddProgram(system, "shell.kps");
      ParseProgram(system, bytes, system.programs.HighestIndex());
    }
    for (int pass = 0; pass < 10; ++pass) RunPass(system);
  }
};

// The empty main loop: a shell with no code, idle from the start.
void BM_EmptyLoopPasses(benchmark::State& state) {
  Machine machine(KpsFile{});
  for (auto _ : state) RunPass(machine.system);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyLoopPasses);

// loop: JUMP loop, the only program, run by whole passes of the headless main
// loop: one instruction per pass.
void BM_JumpLoopPasses(benchmark::State& state) {
  KpsFile file;
  file.labels = {{"main", "1"}};
  file.code = Instruction("aa", {"main"});
  Machine machine(file);
  for (auto _ : state) RunPass(machine.system);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JumpLoopPasses);

// main: DIMINT c; l: ADD c c 1; JUMP l, in each of n programs, which take
// turns between the two instructions.
void BM_RunningProgramsPasses(benchmark::State& state) {
  KpsFile file;
  file.code = Instruction("ca", {"c"});
  file.labels = {{"main", "1"}, {"l", std::to_string(file.code.size() + 1)}};
  file.code += Instruction("db", {"c", "c", "1"}) + Instruction("aa", {"l"});
  Machine machine(file, int(state.range(0)));
  for (auto _ : state) RunPass(machine.system);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunningProgramsPasses)->Arg(1000)->Arg(100);

}  // namespace
}  // namespace keplets

int main(int argc, char** argv) {
  return keplets::bench::RunBenchmarks(argc, argv, [](const keplets::bench::RatioReporter& r) {
    r.PrintTimeRatio("BM_AddBurstsWith1000Programs", "BM_AddBursts");
    const double empty = r.TimeOf("BM_EmptyLoopPasses");
    const double programs = r.TimeOf("BM_RunningProgramsPasses/1000");
    if (empty > 0 && programs > 0)
      std::printf("each running program, ns a pass over the empty loop at 1000 programs: %.2f\n",
                  (programs - empty) / 1000);
    if (empty > 0) std::printf("the empty main loop, ns a pass: %.2f\n", empty);
  });
}
