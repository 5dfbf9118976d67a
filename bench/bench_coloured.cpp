// The coloured-noise filters on realistic inputs (piecewise-smooth image
// with low-passed noise of deviation 25/255, its spectrum, geometric sector
// masks, DCT matrices, direction lengths from a smoothed guide, pixels
// grouped by key), h_max 8, 256 x 256: the routine specialised for that size
// against the run-time-size body, on a grid of 32 (the unrolled kernels) and
// of 40 (the table). tilvar_colshrink takes tilvar_colhard's result as its
// pilot. Reports pixels per second, the noise-level recomputations of one
// call, the half-spectrum transforms per second, the mean terms' included,
// and the mean term's levels one call computes (the others are reused).
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/realistic.hpp"
#include "tilvar_colhard/colhard_filter.hpp"
#include "tilvar_colshrink/colshrink_filter.hpp"

namespace {

constexpr int h_max = 8;

const tilvar_fixture::colhard_inputs& input_of(int side, int dft) {
  static std::map<std::pair<int, int>, tilvar_fixture::colhard_inputs> inputs;
  auto it = inputs.find({side, dft});
  if (it == inputs.end())
    it = inputs.emplace(std::make_pair(side, dft), tilvar_fixture::make_colhard_inputs(side, side, h_max, dft)).first;
  return it->second;
}

// tilvar_colhard's result on these inputs, the pilot of tilvar_colshrink.
const std::vector<double>& pilot_of(int side, int dft) {
  static std::map<std::pair<int, int>, std::vector<double>> pilots;
  auto it = pilots.find({side, dft});
  if (it == pilots.end()) {
    const tilvar_fixture::colhard_inputs& in = input_of(side, dft);
    std::vector<double> pilot(in.noisy.size());
    bool allocated = false;
    tilvar::run_colhard_filter(tilvar::fixed_size<h_max>{}, in.call(), pilot.data(), &allocated);
    it = pilots.emplace(std::make_pair(side, dft), pilot).first;
  }
  return it->second;
}

template <bool Wiener, class Size>
void filter(benchmark::State& state, Size sz) {
  const int side = static_cast<int>(state.range(0));
  const int dft = static_cast<int>(state.range(1));
  const tilvar_fixture::colhard_inputs& in = input_of(side, dft);
  tilvar::colhard_call call = in.call();
  tilvar::colshrink_call wiener_call{call.frame, 1.0};
  wiener_call.frame.pilot_image = Wiener ? pilot_of(side, dft).data() : nullptr;
  tilvar::filter_counts counts{};
  call.frame.counts = &counts;
  wiener_call.frame.counts = &counts;
  std::vector<double> estimate(in.noisy.size());
  bool allocated = false;
  for (auto _ : state) {
    if (Wiener)
      tilvar::run_colshrink_filter(sz, wiener_call, estimate.data());
    else
      tilvar::run_colhard_filter(sz, call, estimate.data(), &allocated);
    benchmark::DoNotOptimize(estimate.data());
  }
  const double calls = static_cast<double>(state.iterations());
  state.counters["pixels_per_second"] =
      benchmark::Counter(static_cast<double>(side) * side * calls, benchmark::Counter::kIsRate);
  state.counters["recomputations_per_call"] = static_cast<double>(counts.recomputations) / calls;
  state.counters["transforms_per_second"] =
      benchmark::Counter(static_cast<double>(counts.transforms), benchmark::Counter::kIsRate);
  state.counters["mean_levels_per_call"] = static_cast<double>(counts.mean_levels) / calls;
}

void colhard(benchmark::State& state) { filter<false>(state, tilvar::fixed_size<h_max>{}); }
void colhard_runtime(benchmark::State& state) { filter<false>(state, tilvar::runtime_size(h_max)); }
void colshrink(benchmark::State& state) { filter<true>(state, tilvar::fixed_size<h_max>{}); }
void colshrink_runtime(benchmark::State& state) { filter<true>(state, tilvar::runtime_size(h_max)); }

}  // namespace

BENCHMARK(colhard)->Name("colhard_h8")->Args({256, 32})->Args({256, 40})->Args({64, 32})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(colhard_runtime)->Name("colhard_runtime_h8")->Args({256, 32})->Args({256, 40})->Args({64, 32})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(colshrink)->Name("colshrink_h8")->Args({256, 32})->Args({256, 40})->Args({64, 32})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(colshrink_runtime)->Name("colshrink_runtime_h8")->Args({256, 32})->Args({256, 40})->Args({64, 32})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
