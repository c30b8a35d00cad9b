// The interpreter's speed on the instruction that programs run most: an ADD of
// a literal to a variable, in PACE a bursts, alone and with a thousand other
// programs loaded (their variables and labels in the tables before its own).
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_ratio.h"
#include "kernel/system.h"
#include "platform/headless_backend.h"
#include "script/interpreter.h"
#include "script/kps_file.h"
#include "script/programs.h"

namespace keplets {
namespace {

std::string Operand(const std::string& text) {
  std::string bytes;
  AppendKpsText(bytes, text);
  return bytes;
}

std::string Instruction(const std::string& opcode, const std::vector<std::string>& operands) {
  std::string bytes = opcode;
  for (const std::string& operand : operands) bytes += Operand(operand);
  return bytes;
}

// main: DIMINT count; loop: PACE a; 999 x ADD count count 1; JUMP loop.
// A burst runs PACE and the 999 ADDs; the JUMP then runs alone in the next
// call. Two calls: 1001 instructions.
constexpr int kAddsPerLoop = 999;
constexpr int kInstructionsPerLoop = kAddsPerLoop + 2;

std::string CounterProgram() {
  std::string code =
      Instruction("ca", {"count"}) + Instruction("ca", {"i"}) + Instruction("cb", {"s"});
  const std::size_t loop = code.size() + 1;
  code += "bha";
  for (int i = 0; i < kAddsPerLoop; ++i) code += Instruction("db", {"count", "count", "1"});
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

  explicit Bench(int others) {
    const std::string bytes = CounterProgram();
    for (int i = 0; i <= others; ++i) {
      AddProgram(system, "counter.kps");
      program = system.programs.HighestIndex();
      ParseProgram(system, bytes, program);
      // Its three definitions, then the first burst: the code is decoded.
      for (int s = 0; s < 5; ++s) RunTimeSlice(system, program);
    }
  }
};

void RunLoops(benchmark::State& state, int others) {
  Bench bench(others);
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

void BM_AddBursts(benchmark::State& state) { RunLoops(state, 0); }
BENCHMARK(BM_AddBursts);

void BM_AddBurstsWith1000Programs(benchmark::State& state) { RunLoops(state, 1000); }
BENCHMARK(BM_AddBurstsWith1000Programs);

}  // namespace
}  // namespace keplets

int main(int argc, char** argv) {
  return keplets::bench::RunBenchmarks(argc, argv, [](const keplets::bench::RatioReporter& r) {
    r.PrintTimeRatio("BM_AddBurstsWith1000Programs", "BM_AddBursts");
  });
}
