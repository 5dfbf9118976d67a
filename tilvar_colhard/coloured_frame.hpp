// The frame both coloured-noise modules share, free of the host: the view of
// a call's inputs, the scratch regions, the set-up, the pixel loop over the
// caller's order with its one-key shape cache, and the final division. Each
// module hands the loop its per-shape step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dft/dft2_half.hpp"
#include "shared/aggregate.hpp"
#include "shared/batch_scratch.hpp"
#include "shared/filter_status.hpp"
#include "shared/jitter.hpp"
#include "shared/numerics.hpp"
#include "shared/rules.hpp"
#include "shared/scratch.hpp"
#include "shared/shape.hpp"
#include "shared/vector_form.hpp"
#include "tilvar_colhard/noise_levels.hpp"

namespace tilvar {

// What a benchmark may ask a call to count.
struct filter_counts {
  long recomputations;  // of the coefficients' noise levels
  long transforms;      // half-spectrum transforms that ran, the mean term's included
  long mean_levels;     // of those, the mean term's
};

// What both coloured modules read. The entry checks every input before it
// builds the view; the filter trusts it.
struct coloured_call {
  std::int32_t rows;                          // M
  std::int32_t cols;                          // N
  std::int32_t h_max;
  const std::uint8_t* scale_indices;          // M*N*8, plane p at p*M*N
  const double* scale_set;
  std::size_t scale_count;                    // L
  const double* const* dct_cells;             // entry n-1: the n x n matrix, n = 1..f
  const std::uint8_t* const* sector_cells;    // 8*h_max^2 masks of f*f bytes
  std::int32_t dft_size;                      // the grid side, at least f
  const double* noise_psd;                    // dft_size^2, column-major
  const double* noisy_image;                  // M*N, column-major
  const std::uint32_t* pixel_order;           // M*N 1-based pixel indices, then M*N keys
  double noise_sigma;
  std::int32_t max_coverage;                  // compared unsigned
  const double* pilot_image;                  // M*N, or null for a module without a pilot
  filter_counts* counts;                      // null but in benchmarks
};

// How a coloured module runs its pixel loop.
struct cache_rules {
  // The noise levels are also recomputed at row 34, column 34 when the key
  // there is unchanged.
  bool recompute_at_34;
};

struct coloured_scratch {
  double* noisy_copy;
  double* pilot_copy;     // null without a pilot
  noise_grid grid;        // the transform regions; the spectrum is the call's
  float* exp_table;       // null when the grid side is 32
  noise_lanes lanes;      // null kernels: the levels one grid at a time
  std::uint8_t* mean_shape;  // the shape the mean term's level was last computed for
  shape_blocks shape;
  second_blocks pilot;    // null blocks without a pilot
  float* coef_noise_std;
  float* weight_sum;
  std::int32_t* scale_values;
  std::uint16_t* coverage_count;
  batch_blocks batch;     // specialised sizes only
};

// The regions of one call's scratch block, in order; exp_table only when the
// grid side is not 32. `form`: the vector instructions of the batched
// products and of the noise levels, whose basis images run several side by
// side; every form gives the same bits. Where the levels' regions would take
// more than max_level_lane_bytes, they are computed one grid at a time
// (carve_noise_lanes).
template <class Size>
coloured_scratch carve_coloured_scratch(arena& a, Size sz, const coloured_call& call,
                                        vector_form form = widest_form()) {
  const std::size_t P = static_cast<std::size_t>(call.rows) * static_cast<std::size_t>(call.cols);
  const std::size_t g = static_cast<std::size_t>(sz.area());
  const std::size_t n = static_cast<std::size_t>(call.dft_size);
  const std::size_t half = n / 2 + 1;
  const bool pilot = call.pilot_image != nullptr;
  coloured_scratch s{};
  s.noisy_copy = a.take<double>(P);
  s.pilot_copy = pilot ? a.take<double>(P) : nullptr;
  s.grid.dft_in = a.take<float>(n * n);
  s.grid.dft_half = a.take<float>(2 * n * half);
  s.grid.dft_out = a.take<float>(2 * n * half);
  s.shape = carve_shape_blocks(a, sz, pilot ? 2 : 1);  // the pilot's lines beside the noisy ones
  if (pilot) {
    s.pilot.work_a = a.take<float>(g);
    s.pilot.work_b = a.take<float>(g);
  }
  s.coef_noise_std = a.take<float>(g);
  s.weight_sum = a.take<float>(P);
  s.scale_values = a.take<std::int32_t>(call.scale_count);
  s.coverage_count = a.take<std::uint16_t>(P);
  s.exp_table = n != 32 ? a.take<float>(2 * n * n) : nullptr;
  s.batch = carve_batch_blocks(a, sz, form);
  s.lanes = carve_noise_lanes(a, sz, call.dft_size, form);
  s.mean_shape = a.take<std::uint8_t>(g);
  s.grid.dft_size = call.dft_size;
  s.grid.noise_psd = call.noise_psd;
  s.grid.noise_sigma = call.noise_sigma;
  s.grid.exp_table = s.exp_table;
  return s;
}

// The one-key shape cache: the key of the last processed pixel and what was
// computed for it.
struct shape_cache {
  bool empty;
  std::uint32_t key;
  std::int32_t lengths[8];
  bool columns_first;
  float dc_noise_std;        // kept by modules that cache the mean term's level
};

// What the loop hands the per-shape step for one processed pixel.
struct pixel_visit {
  int row, col;
  const std::uint8_t* sectors[8];  // selected by the cached lengths
  bool columns_first;
  bool recompute;                  // the noise levels are to be computed afresh
  bool miss;                       // the key differs from the cached one
};

// Set-up, pixel loop and final division. `step(visit, cache)` filters one
// shape and returns its status.
template <class Size, class Step>
filter_status coloured_filter(Size sz, const coloured_call& call, const coloured_scratch& s,
                              const module_rules& rules, cache_rules cache_rule,
                              double* estimate, Step step) {
  const std::size_t M = static_cast<std::size_t>(call.rows);
  const std::size_t P = M * static_cast<std::size_t>(call.cols);
  const std::size_t n = static_cast<std::size_t>(call.dft_size);

  if (s.exp_table != nullptr) build_exp_table(call.dft_size, s.exp_table);
  for (std::size_t e = 0; e < n * n; ++e) s.grid.dft_in[e] = 0.0f;
  fill_scale_values(s.scale_values, call.scale_set, call.scale_count);
  for (std::size_t j = 0; j < P; ++j) {
    estimate[j] = 0.0;
    s.weight_sum[j] = 0.0f;
    s.coverage_count[j] = 0;
  }
  jitter_ramp(s.noisy_copy, call.noisy_image, P, 0, rules.jitter_step);
  if (s.pilot_copy != nullptr)
    jitter_ramp(s.pilot_copy, call.pilot_image, P, rules.pilot_jitter_offset, rules.jitter_step);

  const std::uint32_t* keys = call.pixel_order + P;
  shape_cache cache{};
  cache.empty = true;
  for (std::size_t k = 0; k < P; ++k) {
    const std::uint32_t p = call.pixel_order[k] - 1u;
    // A skipped entry leaves the cache alone, key included: the processed
    // pixels on either side of it still form one run when their keys agree.
    if (coverage_skip(call.max_coverage, s.coverage_count[p], rules)) continue;
    pixel_visit v{};
    v.col = static_cast<int>(p / static_cast<std::uint32_t>(M));
    v.row = static_cast<int>(p - static_cast<std::uint32_t>(v.col) * static_cast<std::uint32_t>(M));
    v.miss = cache.empty || keys[k] != cache.key;
    if (v.miss) {
      direction_lengths(cache.lengths, call.scale_indices, P, p, s.scale_values);
      cache.columns_first = columns_first(call.scale_indices, P, p, rules.tie_gives_columns);
    }
    // Row 34, column 34 refills the levels only: on a hit there the lengths
    // and orientation stay the cached ones, and the pixels after it reuse the
    // levels it computed.
    v.recompute = v.miss || (cache_rule.recompute_at_34 && v.row == 34 && v.col == 34);
    if (v.recompute && call.counts != nullptr) ++call.counts->recomputations;
    v.columns_first = cache.columns_first;
    for (int sec = 0; sec < 8; ++sec)
      v.sectors[sec] = call.sector_cells[sector_cell_index(sec, cache.lengths, sz.h_max())];
    const filter_status status = step(v, cache);
    if (!status.ok) return status;
    // The key is taken after every processed pixel, also after a shape with
    // no pixel (whose step added nothing): the cache already holds that
    // pixel's lengths, so keeping the earlier key would pair it with them.
    cache.key = keys[k];
    cache.empty = false;
  }
  divide_estimate(estimate, s.weight_sum, P);
  return filter_status{true, 0};
}

// Counts the transforms one computation of the levels runs: one per nonzero
// coefficient.
template <class Size>
void count_transforms(Size sz, filter_counts* counts, const float* coeffs) {
  if (counts == nullptr) return;
  for (int q = 0; q < sz.area(); ++q) counts->transforms += !is_zero(coeffs[q]);
}

// The mean term's level depends on the shape alone: which window pixels it
// holds (not their mask bytes, which are the OR of the sectors') and its
// orientation, its size following from them; the spectrum, sigma and grid
// are the call's. So it is kept with the shape it was last computed for, and
// an equal shape takes it again: the same bits as computing it anew.
struct mean_level_memo {
  std::uint8_t* inside;  // f*f: 1 where that shape has a pixel, else 0
  bool valid;
  bool columns_first;
  float level;
};

template <class Size>
bool holds_shape(Size sz, const mean_level_memo& memo, const std::uint8_t* shape_mask,
                 bool columns_first) {
  if (!memo.valid || memo.columns_first != columns_first) return false;
  unsigned differ = 0;  // no early exit: the whole mask is compared at once
  for (int w = 0; w < sz.area(); ++w)
    differ |= static_cast<unsigned>(shape_mask[w] != 0) ^ static_cast<unsigned>(memo.inside[w]);
  return differ == 0;
}

template <class Size>
void remember_shape(Size sz, mean_level_memo& memo, const std::uint8_t* shape_mask,
                    bool columns_first, float level) {
  for (int w = 0; w < sz.area(); ++w) memo.inside[w] = shape_mask[w] != 0 ? 1 : 0;
  memo.valid = true;
  memo.columns_first = columns_first;
  memo.level = level;
}

// The noise levels of one processed pixel's shape: the coefficients' into
// coef_noise_std when `recompute`, and the mean term's, which this returns:
// from the memo when the shape is the one it was last computed for, computed
// otherwise (in the coefficients' batches when both are computed). Counts
// the transforms that run.
template <class Size>
float shape_noise_levels(Size sz, const coloured_scratch& s, const shape_info& shape,
                         const double* const* dct, bool recompute, mean_level_memo& memo,
                         filter_counts* counts) {
  const shape_blocks& b = s.shape;
  const bool new_mean = !holds_shape(sz, memo, b.shape_mask, shape.columns_first);
  float level = memo.level;
  if (recompute) {
    compute_noise_levels(sz, b, shape, dct, b.work_b, s.grid, &s.lanes, s.coef_noise_std,
                         new_mean ? &level : nullptr);
    count_transforms(sz, counts, b.work_b);
  } else if (new_mean) {
    level = compute_dc_noise_std(sz, b.shape_mask, shape, s.grid);
  }
  if (new_mean) {
    remember_shape(sz, memo, b.shape_mask, shape.columns_first, level);
    if (counts != nullptr) {
      ++counts->transforms;
      ++counts->mean_levels;
    }
  }
  return level;
}

// The centring of the coloured modules: every nonzero packed noisy entry x
// (NaN included) at packed index i becomes single(double(x) - (offset +
// double(mean))), offset = double(i + noisy_shift)*step; the pilot entry at
// the same index, when there is a pilot, loses the mean and its own offset
// the same way. Exact zeros of the noisy block, which include every index
// without a sample, leave both entries as they are.
template <class Size>
void centre_with_offset(Size sz, float* packed, float* pilot_packed, float mean,
                        const centring_offset& offset) {
  const int g = sz.area();
  const double m = static_cast<double>(mean);
  for (int i = 0; i < g; ++i) {
    const float x = packed[i];
    if (is_zero(x)) continue;
    packed[i] = static_cast<float>(static_cast<double>(x) -
                                   (static_cast<double>(i + offset.noisy_shift) * offset.step + m));
    if (pilot_packed != nullptr)
      pilot_packed[i] = static_cast<float>(
          static_cast<double>(pilot_packed[i]) -
          (m + static_cast<double>(i + offset.pilot_shift) * offset.step));
  }
}

// The smallest residual variance a shape's weight is formed from: the float
// nearest 1e-30. A variance of 0 (no noise) would make the weight infinite.
constexpr float residual_variance_floor = 1e-30f;

inline float floor_residual_variance(float v) {
  return v < residual_variance_floor ? residual_variance_floor : v;
}

}  // namespace tilvar
