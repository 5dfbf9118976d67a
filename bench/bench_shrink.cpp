// The Wiener filter on realistic inputs (piecewise-smooth image, sigma
// 25/255, geometric sector masks, DCT matrices, direction lengths from a
// smoothed guide, the hard-thresholding filter's result as the pilot), h_max
// 9: the routine specialised for that size against the run-time-size body,
// and beside them the hard-thresholding stage on the same image, so that the
// cost of the second stage shows. Reports pixels per second, the ratios, and
// the number of allocations one call of each filter makes.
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

template <class Size>
void shrink(benchmark::State& state, Size sz) {
  const input& x = bench_support::input_of<input>(static_cast<int>(state.range(0)));
  std::vector<double> estimate(x.in.noisy.size());
  bench_support::measure_filter(state, estimate,
          [&] { tilvar::run_shrink_filter<Size, false>(sz, x.shrink, estimate.data()); });
}

void specialised(benchmark::State& state) { shrink(state, tilvar::fixed_size<h_max>{}); }
void runtime_body(benchmark::State& state) { shrink(state, tilvar::runtime_size(h_max)); }
void hard_stage(benchmark::State& state) {
  const input& x = bench_support::input_of<input>(static_cast<int>(state.range(0)));
  std::vector<double> estimate(x.in.noisy.size());
  bench_support::measure_filter(state, estimate, [&] {
    tilvar::run_hard_filter<tilvar::fixed_size<h_max>, false>(tilvar::fixed_size<h_max>{}, x.hard,
                                                             estimate.data());
  });
}

BENCHMARK(specialised)->Name("tilvar_shrink_9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(runtime_body)->Name("shrink_runtime_body_h9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(hard_stage)->Name("tilvar_hard_9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::run_and_compare(
      argc, argv,
      {{"shrink_runtime_body_h9", "tilvar_shrink_9", "tilvar_shrink_9 runs",
        "times as fast as the run-time-size body"},
       {"tilvar_shrink_9", "tilvar_hard_9", "tilvar_shrink_9 takes", "times tilvar_hard_9's time"}},
      {"256", "512"});
}
