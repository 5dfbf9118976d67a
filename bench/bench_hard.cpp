// The hard-thresholding filter on realistic inputs (piecewise-smooth image,
// sigma 25/255, geometric sector masks, DCT matrices, direction lengths from a
// smoothed guide), h_max 9: the routine specialised for that size against the
// run-time-size body at the same size. Reports pixels per second, the ratio
// of the two, and the number of allocations one call of the filter makes.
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

template <class Size>
void filter(benchmark::State& state, Size sz) {
  const input& x = bench_support::input_of<input>(static_cast<int>(state.range(0)));
  std::vector<double> estimate(x.in.noisy.size());
  bench_support::measure_filter(
      state, estimate, [&] { tilvar::run_hard_filter<Size, false>(sz, x.call, estimate.data()); });
}

void specialised(benchmark::State& state) { filter(state, tilvar::fixed_size<h_max>{}); }
void runtime_body(benchmark::State& state) { filter(state, tilvar::runtime_size(h_max)); }

BENCHMARK(specialised)->Name("tilvar_hard_9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(runtime_body)->Name("runtime_body_h9")->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::run_and_compare(
      argc, argv,
      {{"runtime_body_h9", "tilvar_hard_9", "tilvar_hard_9 runs", "times as fast as the run-time-size body"}},
      {"256", "512"});
}
