// Runs the registered benchmarks and, at the end, prints how fast each named
// benchmark ran against another of the same run, so that a figure like
// "PutImage runs at 0.93 of memcpy's speed" comes out of one run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace keplets::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Speed of `subject` as a fraction of the speed of `baseline`.
  void PrintSpeedRatio(const std::string& subject, const std::string& baseline) const {
    const auto s = times_.find(subject), b = times_.find(baseline);
    if (s == times_.end() || b == times_.end() || s->second <= 0) return;
    std::printf("speed of %s / speed of %s = %.3f\n", subject.c_str(), baseline.c_str(),
                b->second / s->second);
  }
  // Time of `subject` as a multiple of the time of `baseline`.
  void PrintTimeRatio(const std::string& subject, const std::string& baseline) const {
    const auto s = times_.find(subject), b = times_.find(baseline);
    if (s == times_.end() || b == times_.end() || b->second <= 0) return;
    std::printf("time of %s / time of %s = %.3f\n", subject.c_str(), baseline.c_str(),
                s->second / b->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace keplets::bench
