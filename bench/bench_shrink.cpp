// The Wiener filter on realistic inputs (piecewise-smooth image, sigma
// 25/255, geometric sector masks, DCT matrices, direction lengths from a
// smoothed guide, the hard-thresholding filter's result as the pilot), h_max
// 9: the routine specialised for that size against the run-time-size body,
// and beside them the hard-thresholding stage on the same image, so that the
// cost of the second stage shows. Reports pixels per second, the ratios, and
// the number of allocations one call of each filter makes.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include "fixtures/realistic.hpp"
#include "tilvar_hard/hard_filter.hpp"
#include "tilvar_shrink/shrink_filter.hpp"

namespace {

constexpr int h_max = 9;

struct input {
  explicit input(int side)
      : in(tilvar_fixture::make_shrink_inputs(side, side, h_max)),
        hard(in.call(1 << 15, true)),
        shrink(in.shrink_call(1 << 15, true)) {}
  tilvar_fixture::shrink_inputs in;
  tilvar::hard_call hard;
  tilvar::shrink_call shrink;
};

const input& input_of(int side) {
  static std::map<int, input> inputs;
  auto it = inputs.find(side);
  if (it == inputs.end()) it = inputs.emplace(side, input(side)).first;
  return it->second;
}

template <class Run>
void measure(benchmark::State& state, std::vector<double>& estimate, Run run) {
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(estimate.data());
  }
  bench_support::report_filter(state, estimate.size(), run);
}

template <class Size>
void shrink(benchmark::State& state, Size sz) {
  const input& x = input_of(static_cast<int>(state.range(0)));
  std::vector<double> estimate(x.in.noisy.size());
  measure(state, estimate,
          [&] { tilvar::run_shrink_filter<Size, false>(sz, x.shrink, estimate.data()); });
}

void specialised(benchmark::State& state) { shrink(state, tilvar::fixed_size<h_max>{}); }
void runtime_body(benchmark::State& state) { shrink(state, tilvar::runtime_size(h_max)); }
void hard_stage(benchmark::State& state) {
  const input& x = input_of(static_cast<int>(state.range(0)));
  std::vector<double> estimate(x.in.noisy.size());
  measure(state, estimate, [&] {
    tilvar::run_hard_filter<tilvar::fixed_size<h_max>, false>(tilvar::fixed_size<h_max>{}, x.hard,
                                                             estimate.data());
  });
}

BENCHMARK(specialised)->Name("tilvar_shrink_9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(runtime_body)->Name("shrink_runtime_body_h9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(hard_stage)->Name("tilvar_hard_9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string size : {"256", "512"}) {
    const double body = reporter.ratio("shrink_runtime_body_h9/" + size, "tilvar_shrink_9/" + size);
    if (body > 0)
      std::printf("%sx%s: tilvar_shrink_9 runs %.2f times as fast as the run-time-size body\n",
                  size.c_str(), size.c_str(), body);
    const double stage = reporter.ratio("tilvar_shrink_9/" + size, "tilvar_hard_9/" + size);
    if (stage > 0)
      std::printf("%sx%s: tilvar_shrink_9 takes %.2f times tilvar_hard_9's time\n", size.c_str(),
                  size.c_str(), stage);
  }
  benchmark::Shutdown();
  return 0;
}
