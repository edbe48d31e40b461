// Verbose-level checks: a site whose word carries the current generation against
// one that must walk the module list (50 patterns) to find its level.
#include <atomic>
#include <string>

#include "base/vlog_is_on.h"
#include "benchmark/benchmark.h"
#include "benchmarks/timing_reporter.h"

namespace {

// Times the same verbose check in two states of its site word: filled once before the loop, or
// reset to 0 before every check so that the level must be found again. Both use the same patterns,
// so their ratio is the price of the lookup.
constexpr char kFile[] = "some/dir/benchmarked_module.cc";
constexpr int kPatternCount = 50;

void SetUpPatterns() {
  // A static initializer runs once, though the library may call each benchmark function several
  // times and both call this.
  static const bool done = [] {
    for (int i = 0; i < kPatternCount; ++i) {
      base::SetVLOGLevel("pattern_" + std::to_string(i) + "_*", 1);
    }
    base::SetVLOGLevel("benchmarked_module", 2);
    return true;
  }();
  (void)done;
}

void BM_CachedSite(benchmark::State& state) {
  SetUpPatterns();
  std::atomic<int32_t> site{0};
  // Fills the site after the patterns are set; a later level change would make it stale.
  base::VLogIsOn(&site, 1, kFile);
  for (auto _ : state) benchmark::DoNotOptimize(base::VLogIsOn(&site, 1, kFile));
}
BENCHMARK(BM_CachedSite);

void BM_SiteThatLooksUp(benchmark::State& state) {
  SetUpPatterns();
  std::atomic<int32_t> site{0};
  for (auto _ : state) {
    site.store(0, std::memory_order_relaxed);
    benchmark::DoNotOptimize(base::VLogIsOn(&site, 1, kFile));
  }
}
BENCHMARK(BM_SiteThatLooksUp);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmarks::TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmarks::PrintRatioRow(reporter, "verbose-level check walking 50 patterns / cached site",
                            "BM_SiteThatLooksUp", "BM_CachedSite", "ns", "-");
  benchmark::Shutdown();
  return 0;
}
