// The coloured-noise hard-thresholding filter, free of the host: every
// coefficient of a shape is compared with its own noise level, which comes
// from the noise spectrum, and the shape's weight from the variance of the
// noise it keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/aggregate.hpp"
#include "shared/numerics.hpp"
#include "shared/rules.hpp"
#include "shared/scratch.hpp"
#include "shared/shape.hpp"
#include "shared/shape_path.hpp"
#include "shared/vector_form.hpp"
#include "tilvar_colhard/coloured_frame.hpp"
#include "tilvar_colhard/noise_levels.hpp"

namespace tilvar {

// How tilvar_colhard builds its shapes and visits its pixels.
constexpr module_rules colhard_rules{
    /*tie_gives_columns=*/false,
    shape_rules{/*mask_holds_or=*/true, /*widened_sums=*/false},
    /*jitter_step=*/1e-7,
    /*pilot_jitter_offset=*/0,
    /*unsigned_coverage=*/true,
    centring_offset{/*step=*/1e-14, /*noisy_shift=*/13, /*pilot_shift=*/0},
};
constexpr cache_rules colhard_cache{/*recompute_at_34=*/true};

struct colhard_call {
  coloured_call frame;
  const double* threshold_factors;   // entry m-1 serves a shape of m pixels
  std::size_t factor_count;
};

namespace detail {

// The coloured hard threshold: coefficient c at index Q (exact zeros are
// neither tested nor counted) is kept when double(c) > lambda*double(s) or
// double(c) < (-lambda)*double(s), s its noise level; a kept one adds s*s to
// the residual variance, which starts at the mean term's dc*dc (all single
// precision). Everything else (|c| <= lambda*s, NaN) becomes 0. The same pass
// clears work_a.
template <class Size>
float threshold_coefficients(Size sz, float* coeffs, float* work_a, double lambda,
                             const float* coef_noise_std, float dc_noise_std) {
  const int g = sz.area();
  float variance = dc_noise_std * dc_noise_std;
  for (int q = 0; q < g; ++q) {
    work_a[q] = 0.0f;
    const float c = coeffs[q];
    if (is_zero(c)) continue;
    const float s = coef_noise_std[q];
    const double cd = static_cast<double>(c);
    const double sd = static_cast<double>(s);
    if (cd > lambda * sd || cd < (-lambda) * sd) {
      variance = variance + s * s;
    } else {
      coeffs[q] = 0.0f;
    }
  }
  return variance;
}

}  // namespace detail

// The whole filter on carved regions; `estimate` receives M*N doubles.
template <class Size>
filter_status colhard_filter(Size sz, const colhard_call& call, const coloured_scratch& s,
                             double* estimate) {
  const coloured_call& fc = call.frame;
  const shape_blocks& b = s.shape;
  const accumulators acc{estimate, s.weight_sum, s.coverage_count,
                         static_cast<std::size_t>(fc.rows)};
  mean_level_memo mean_memo{s.mean_shape, false, false, 0.0f};
  auto step = [&](const pixel_visit& v, shape_cache&) -> filter_status {
    const shape_info shape = build_shape(sz, s.batch, b, v.sectors, s.noisy_copy, fc.rows, fc.cols,
                                         v.row, v.col, v.columns_first, colhard_rules.shape);
    if (shape.m == 0) {
      // No pixel: no mean and nothing to add. Its levels are those of a block
      // without coefficients.
      if (v.recompute)
        for (int q = 0; q < sz.area(); ++q) s.coef_noise_std[q] = 0.0f;
      return filter_status{true, 0};
    }
    if (static_cast<std::size_t>(shape.m) > call.factor_count) return filter_status{false, shape.m};
    const float mean = mean_in_double(shape.sum, shape.m);
    centre_with_offset(sz, b.work_a, nullptr, mean, colhard_rules.offset);
    sa_dct_forward(sz, s.batch, b, shape, fc.dct_cells, /*proportional=*/true);
    const float dc_noise_std =
        shape_noise_levels(sz, s, shape, fc.dct_cells, v.recompute, mean_memo, fc.counts);
    const float variance = floor_residual_variance(detail::threshold_coefficients(
        sz, b.work_b, b.work_a, call.threshold_factors[shape.m - 1], s.coef_noise_std,
        dc_noise_std));
    for (int j = 0; j < sz.side(); ++j) b.group_cursor[j] = 0;
    sa_dct_inverse(sz, s.batch, b, shape, fc.dct_cells, /*proportional=*/true);
    const double w = 1.0 / (static_cast<double>(variance) * static_cast<double>(shape.m));
    aggregate_estimate(sz, s.batch, acc, b.work_b, mean, w, b.shape_mask, v.row, v.col,
                       shape.window);
    return filter_status{true, 0};
  };
  return coloured_filter(sz, fc, s, colhard_rules, colhard_cache, estimate, step);
}

// Runs the filter with a scratch block of its own. False in `allocated` when
// the block could not be allocated. `form` chooses the vector instructions of
// the batched products and of the noise levels; every form the processor has
// gives the same result.
template <class Size>
filter_status run_colhard_filter(Size sz, const colhard_call& call, double* estimate,
                                 bool* allocated, vector_form form = widest_form()) {
  filter_status status{true, 0};
  *allocated = with_scratch(
      [&](arena& a) { return carve_coloured_scratch(a, sz, call.frame, form); },
      [&](const coloured_scratch& s) { status = colhard_filter(sz, call, s, estimate); });
  return status;
}

// The filter's run-time body and its routine for every specialised size (h_max
// 4 to 12) are compiled once per build (colhard_filter.cpp): a file that
// includes this header links them (tilvar_colhard_core) instead of compiling
// them again. Any other size is compiled where it is used.
#define TILVAR_COLHARD_FILTER(prefix, Size) \
  prefix template filter_status colhard_filter<Size>(Size, const colhard_call&,                   \
                                                     const coloured_scratch&, double*);
#define TILVAR_COLHARD_FILTERS(prefix) \
  TILVAR_COLHARD_FILTER(prefix, runtime_size) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<4>) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<5>) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<6>) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<7>) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<8>) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<9>) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<10>) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<11>) \
  TILVAR_COLHARD_FILTER(prefix, fixed_size<12>)
TILVAR_COLHARD_FILTERS(extern)

}  // namespace tilvar
