// The hard-thresholding filter on realistic inputs (piecewise-smooth image,
// sigma 25/255, geometric sector masks, DCT matrices, direction lengths from a
// smoothed guide), h_max 9: the routine specialised for that size against the
// run-time-size body at the same size. Reports pixels per second, the ratio
// of the two, and the number of allocations one call of the filter makes.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include "fixtures/realistic.hpp"
#include "tilvar_hard/hard_filter.hpp"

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
  auto run = [&] { tilvar::run_hard_filter<Size, false>(sz, x.call, estimate.data()); };
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(estimate.data());
  }
  bench_support::report_filter(state, estimate.size(), run);
}

void specialised(benchmark::State& state) { filter(state, tilvar::fixed_size<h_max>{}); }
void runtime_body(benchmark::State& state) { filter(state, tilvar::runtime_size(h_max)); }

BENCHMARK(specialised)->Name("tilvar_hard_9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(runtime_body)->Name("runtime_body_h9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string size : {"256", "512"}) {
    const double r = reporter.ratio("runtime_body_h9/" + size, "tilvar_hard_9/" + size);
    if (r > 0)
      std::printf("%sx%s: tilvar_hard_9 runs %.2f times as fast as the run-time-size body\n",
                  size.c_str(), size.c_str(), r);
  }
  benchmark::Shutdown();
  return 0;
}
