// One recomputation of a shape's noise levels as the coloured-noise modules
// run it on a cache miss: every coefficient level (one transform per nonzero
// coefficient) and the mean's level (one more), on a realistic shape of a
// noisy 64 x 64 test image with h_max 8, on the unrolled path (dft_size 32)
// and the table path (40); one grid at a time (lanes 0) or side by side in
// the lanes of a vector form (1 SSE2, 2 AVX, 3 AVX-512).
//
// Counters: transforms per recomputation, microseconds per transform, and
// `ratio`: the time of a recomputation over the time of as many whole-grid
// transforms of that size (fft2_half32 at 32, the table at 40), run the way
// bench_dft runs them. Below 1 the basis images, the clearing and the
// weighting cost less than the transform work the corner skips save.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dft/dft2_half.hpp"
#include "fixtures/realistic.hpp"
#include "shared/sa_dct.hpp"
#include "shared/shape.hpp"
#include "shared/sizes.hpp"
#include "tilvar_colhard/noise_levels.hpp"

namespace {

constexpr int kHmax = 8;
using size_policy = tilvar::fixed_size<kHmax>;

// The shape of one pixel of the test image, packed, centred and transformed:
// the median one by size, or the largest.
struct shape_state {
  explicit shape_state(bool largest)
      : work_a(size_policy::area()),
        work_b(size_policy::area()),
        line_buffer(size_policy::side()),
        line_lengths(size_policy::side()),
        group_lengths(size_policy::side()),
        group_cursor(size_policy::side()),
        shape_mask(size_policy::area()) {
    const tilvar_fixture::hard_inputs in = tilvar_fixture::make_hard_inputs(64, 64, kHmax);
    dct = in.dct;
    for (const auto& T : dct) dct_table.push_back(T.data());
    const std::size_t i = tilvar_fixture::pixel_by_shape_size(in, largest ? 1.0 : 0.5, view());
    info = tilvar_fixture::transformed_shape(in, i, -1, view());
  }

  tilvar::shape_blocks view() {
    return {work_a.data(),       work_b.data(),     line_lengths.data(), group_lengths.data(),
            group_cursor.data(), shape_mask.data(), line_buffer.data()};
  }

  std::vector<float> work_a, work_b, line_buffer;
  std::vector<std::int32_t> line_lengths, group_lengths, group_cursor;
  std::vector<std::uint8_t> shape_mask;
  std::vector<std::vector<double>> dct;
  std::vector<const double*> dct_table;
  tilvar::shape_info info{};
};

// The regions of one grid side, with a spectrum that decays away from the
// origin.
struct grid_state {
  explicit grid_state(int n)
      : N(n),
        psd(static_cast<std::size_t>(n) * n),
        in(static_cast<std::size_t>(n) * n),
        half(2 * static_cast<std::size_t>(n) * (n / 2 + 1)),
        out(2 * static_cast<std::size_t>(n / 2 + 1) * n),
        table(2 * static_cast<std::size_t>(n) * n) {
    for (int k2 = 0; k2 < n; ++k2)
      for (int k1 = 0; k1 < n; ++k1) {
        const int a = std::min(k1, n - k1), b = std::min(k2, n - k2);
        psd[k1 + static_cast<std::size_t>(n) * k2] = 2.0 / (1.0 + 0.05 * (a * a + b * b));
      }
    tilvar::build_exp_table(n, table.data());
  }
  tilvar::noise_grid view() {
    return {N,         psd.data(),  25.0 / 255.0, N == 32 ? nullptr : table.data(),
            in.data(), half.data(), out.data()};
  }
  int N;
  std::vector<double> psd;
  std::vector<float> in, half, out, table;
};

// A whole-grid transform of side n as bench_dft runs it: a basis image in
// the corner, every row transformed.
struct reference_transform {
  explicit reference_transform(int n) : g(n) {
    for (int b = 0; b < 15; ++b)
      for (int a = 0; a < 15; ++a)
        g.in[a + static_cast<std::size_t>(n) * b] = std::cos(0.3 * a + 0.7 * b);
  }
  void run() {
    tilvar::dft2_half(g.in.data(), g.half.data(), g.out.data(), g.N,
                      g.N == 32 ? nullptr : g.table.data());
    benchmark::DoNotOptimize(g.out.data());
    benchmark::ClobberMemory();
  }
  grid_state g;
};

// Every iteration times one recomputation and then as many reference
// transforms as it ran, so that a change of the machine's load meets both.
// The reported time is the recomputation's alone.
void BM_NoiseLevelRecomputation(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  shape_state shape(state.range(1) != 0);
  grid_state grid(n);
  reference_transform reference(n);
  const tilvar::noise_grid view = grid.view();
  std::vector<float> levels(size_policy::area());
  // Lanes: 0 none (one grid at a time), else the form sse2, avx, avx512.
  tilvar::noise_lanes lanes{};
  std::vector<double> lane_block;
  if (state.range(2) > 0) {
    const auto form = static_cast<tilvar::vector_form>(state.range(2) - 1);
    if (!tilvar::form_available(form)) {
      state.SkipWithError("form not available");
      return;
    }
    tilvar::arena measure;
    tilvar::carve_noise_lanes(measure, size_policy{}, n, form);
    lane_block.resize(measure.used() / sizeof(double) + 1);
    tilvar::arena regions(lane_block.data());
    lanes = tilvar::carve_noise_lanes(regions, size_policy{}, n, form);
  }
  int transforms = 1;
  for (const float c : shape.work_b) transforms += c != 0.0f ? 1 : 0;
  double recomputing = 0.0, transforming = 0.0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    float dc = 0.0f;
    tilvar::compute_noise_levels(size_policy{}, shape.view(), shape.info, shape.dct_table.data(),
                                 shape.work_b.data(), view, &lanes, levels.data(), &dc);
    benchmark::DoNotOptimize(dc);
    benchmark::DoNotOptimize(levels.data());
    benchmark::ClobberMemory();
    const auto t1 = clock::now();
    for (int t = 0; t < transforms; ++t) reference.run();
    const auto t2 = clock::now();
    const double once = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(once);
    recomputing += once;
    transforming += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["shape_size"] = shape.info.m;
  state.counters["transforms"] = transforms;
  state.counters["us_per_transform"] =
      1e6 * recomputing / (static_cast<double>(state.iterations()) * transforms);
  state.counters["ratio"] = recomputing / transforming;
}
// Arguments: dft_size, then 0 for the median shape of the image, 1 for its
// largest.
BENCHMARK(BM_NoiseLevelRecomputation)
    ->ArgNames({"dft_size", "largest", "lanes"})
    ->ArgsProduct({{32, 40}, {0, 1}, {0, 1, 2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
