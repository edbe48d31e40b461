// Google Benchmark's console output that also keeps each run's real time by
// benchmark name, so that a benchmark program can print its time ratios to a
// baseline once every run has finished.
#ifndef BENCHMARKS_TIMING_REPORTER_H_
#define BENCHMARKS_TIMING_REPORTER_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"

namespace benchmarks {

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time of `name` over the time of `baseline`, when both ran without error.
  std::optional<double> Ratio(const std::string& name, const std::string& baseline) const {
    auto a = times_.find(name);
    auto b = times_.find(baseline);
    if (a == times_.end() || b == times_.end()) return std::nullopt;
    return a->second / b->second;
  }

  // Every recorded time, by benchmark name (such as "BM_Resolve/10000/100").
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

}  // namespace benchmarks

#endif  // BENCHMARKS_TIMING_REPORTER_H_
