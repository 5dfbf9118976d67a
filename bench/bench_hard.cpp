// The hard-thresholding filter on realistic inputs (piecewise-smooth image,
// sigma 25/255, geometric sector masks, DCT matrices, direction lengths from a
// smoothed guide), h_max 9: the routine specialised for that size against the
// run-time-size body at the same size. Reports pixels per second, the ratio
// of the two, and the number of allocations one call of the filter makes.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/realistic.hpp"
#include "tilvar_hard/hard_filter.hpp"

// Counts malloc calls while `counting` is set, by standing in for glibc's malloc.
namespace {
bool counting = false;
long allocations = 0;
}  // namespace

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* malloc(std::size_t size) {
  if (counting) ++allocations;
  return __libc_malloc(size);
}

namespace {

constexpr int h_max = 9;

struct input {
  explicit input(int side)
      : in(tilvar_fixture::make_hard_inputs(side, side, h_max)), call(in.call(1 << 15, true)) {}
  tilvar_fixture::hard_inputs in;
  tilvar::hard_call call;
};

const input& input_of(int side) {
  static std::map<int, input> inputs;
  auto it = inputs.find(side);
  if (it == inputs.end()) it = inputs.emplace(side, input(side)).first;
  return it->second;
}

template <class Size>
void filter(benchmark::State& state, Size sz) {
  const input& x = input_of(static_cast<int>(state.range(0)));
  std::vector<double> estimate(x.in.noisy.size());
  for (auto _ : state) {
    tilvar::run_hard_filter<Size, false>(sz, x.call, estimate.data());
    benchmark::DoNotOptimize(estimate.data());
  }
  allocations = 0;
  counting = true;
  tilvar::run_hard_filter<Size, false>(sz, x.call, estimate.data());
  counting = false;
  state.counters["allocations_per_call"] = static_cast<double>(allocations);
  state.counters["pixels_per_second"] = benchmark::Counter(
      static_cast<double>(estimate.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void specialised(benchmark::State& state) { filter(state, tilvar::fixed_size<h_max>{}); }
void runtime_body(benchmark::State& state) { filter(state, tilvar::runtime_size(h_max)); }

BENCHMARK(specialised)->Name("tilvar_hard_9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(runtime_body)->Name("runtime_body_h9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratio can be printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"256", "512"}) {
    const auto a = reporter.seconds.find(std::string("tilvar_hard_9/") + size);
    const auto b = reporter.seconds.find(std::string("runtime_body_h9/") + size);
    if (a != reporter.seconds.end() && b != reporter.seconds.end())
      std::printf("%sx%s: tilvar_hard_9 runs %.2f times as fast as the run-time-size body\n", size,
                  size, b->second / a->second);
  }
  benchmark::Shutdown();
  return 0;
}
