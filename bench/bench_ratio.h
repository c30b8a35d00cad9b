// Runs the registered benchmarks and, at the end, prints how fast named
// benchmarks ran against others of the same run, so that a figure like
// "PutImage runs at 0.93 of memcpy's speed" comes out of one run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace keplets::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps each benchmark's time per iteration under its name with its
  // arguments ("BM_Lookup/50"); of repeated runs, the median.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((single || median) && run.iterations > 0) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        times_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time per iteration, or 0 when the benchmark did not run.
  double TimeOf(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0.0 : found->second;
  }
  // Speed of `subject` as a fraction of the speed of `baseline`.
  void PrintSpeedRatio(const std::string& subject, const std::string& baseline,
                       const std::string& label = "") const {
    const double s = TimeOf(subject), b = TimeOf(baseline);
    if (s <= 0 || b <= 0) return;
    if (label.empty())
      std::printf("speed of %s / speed of %s = %.3f\n", subject.c_str(), baseline.c_str(), b / s);
    else
      std::printf("%s: %.3f\n", label.c_str(), b / s);
  }
  // Time of `subject` as a multiple of the time of `baseline`.
  void PrintTimeRatio(const std::string& subject, const std::string& baseline) const {
    const double s = TimeOf(subject), b = TimeOf(baseline);
    if (s <= 0 || b <= 0) return;
    std::printf("time of %s / time of %s = %.3f\n", subject.c_str(), baseline.c_str(), s / b);
  }

 private:
  std::map<std::string, double> times_;
};

// The whole main of a benchmark program: runs what the command line selects,
// then lets `report` print its ratios.
inline int RunBenchmarks(int argc, char** argv,
                         const std::function<void(const RatioReporter&)>& report) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  report(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace keplets::bench
