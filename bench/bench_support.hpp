// What the filter benchmarks share: a count of the allocations one call
// makes, and a reporter that keeps every run's time so that a program can
// print ratios of them at the end. Include it from one source per program:
// it stands in for glibc's malloc.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench_support {
inline bool counting = false;
inline long allocations = 0;

// The number of malloc calls `run()` makes.
template <class Run>
long allocations_of(Run run) {
  allocations = 0;
  counting = true;
  run();
  counting = false;
  return allocations;
}

// Times `run()`, one call of a filter into `estimate`, and reports what every
// filter benchmark reports: pixels per second, and the allocations of one
// more call.
template <class Run>
void measure_filter(benchmark::State& state, std::vector<double>& estimate, Run run) {
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(estimate.data());
  }
  state.counters["allocations_per_call"] = static_cast<double>(allocations_of(run));
  state.counters["pixels_per_second"] = benchmark::Counter(
      static_cast<double>(estimate.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps each run's time per iteration, by benchmark name.
class time_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of `slower` over that of `faster`, or 0 when either did not run.
  double ratio(const std::string& slower, const std::string& faster) const {
    const auto a = seconds.find(slower);
    const auto b = seconds.find(faster);
    return (a == seconds.end() || b == seconds.end()) ? 0.0 : a->second / b->second;
  }
  std::map<std::string, double> seconds;
};

// One input per image side, built on first use and kept for the program.
template <class Input>
const Input& input_of(int side) {
  static std::map<int, Input> inputs;
  auto it = inputs.find(side);
  if (it == inputs.end()) it = inputs.emplace(side, Input(side)).first;
  return it->second;
}

// A line printed after the runs, for each image side:
// "<side>x<side>: <subject> <time of numerator / time of denominator> <object>".
struct comparison {
  std::string numerator, denominator, subject, object;
};

// Runs the benchmarks the command line selects, then prints the comparisons
// whose two runs both ran.
inline int run_and_compare(int argc, char** argv, const std::vector<comparison>& comparisons,
                           const std::vector<std::string>& sides) {
  benchmark::Initialize(&argc, argv);
  time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string& side : sides)
    for (const comparison& c : comparisons) {
      const double r = reporter.ratio(c.numerator + "/" + side, c.denominator + "/" + side);
      if (r > 0)
        std::printf("%sx%s: %s %.2f %s\n", side.c_str(), side.c_str(), c.subject.c_str(), r,
                    c.object.c_str());
    }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* malloc(std::size_t size) {
  if (bench_support::counting) ++bench_support::allocations;
  return __libc_malloc(size);
}
