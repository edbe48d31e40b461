// Google Benchmark's console output that also keeps each run's real time by
// benchmark name, so that a benchmark program can print its time ratios to a
// baseline once every run has finished. With repetitions the median of the
// repetitions stands for the benchmark.
//
// PrintRatioRow writes one line of the ratio table that scripts/bench gathers
// from every benchmark program:
//   ratio<TAB>workload<TAB>ours<TAB>baseline<TAB>ours/baseline<TAB>goal
#ifndef BENCHMARKS_TIMING_REPORTER_H_
#define BENCHMARKS_TIMING_REPORTER_H_

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"

namespace benchmarks {

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        times_[name] = run.GetAdjustedRealTime();
        from_median_.insert(name);
      } else if (from_median_.count(name) == 0) {
        times_[name] = run.GetAdjustedRealTime();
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

  // The recorded time of `name`, in the benchmark's own unit.
  std::optional<double> Time(const std::string& name) const {
    auto found = times_.find(name);
    if (found == times_.end()) return std::nullopt;
    return found->second;
  }

  // Every recorded time, by benchmark name (such as "BM_Resolve/10000/100").
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> from_median_;
};

// One row of the ratio table: `ours` and `baseline` in `unit`, their ratio and
// the goal it is measured against ("-" when there is none).
inline void PrintRatioRow(const std::string& workload, double ours, double baseline,
                          const std::string& unit, const std::string& goal) {
  std::printf("ratio\t%s\t%.2f %s\t%.2f %s\t%.2f\t%s\n", workload.c_str(), ours, unit.c_str(),
              baseline, unit.c_str(), ours / baseline, goal.c_str());
}

// The row for benchmark `name` against benchmark `baseline`, both timed per
// iteration in `unit`; nothing when either did not run.
inline void PrintRatioRow(const TimingReporter& reporter, const std::string& workload,
                          const std::string& name, const std::string& baseline,
                          const std::string& unit, const std::string& goal) {
  std::optional<double> ours = reporter.Time(name);
  std::optional<double> base = reporter.Time(baseline);
  if (ours && base) PrintRatioRow(workload, *ours, *base, unit, goal);
}

}  // namespace benchmarks

#endif  // BENCHMARKS_TIMING_REPORTER_H_
