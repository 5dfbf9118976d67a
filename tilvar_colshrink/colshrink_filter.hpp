// The coloured-noise Wiener filter, free of the host: a pilot estimate steers
// one Wiener weight per coefficient, the noise variance of each coefficient
// (and of the mean) coming from the noise spectrum, scaled by wiener_factor.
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

// How tilvar_colshrink builds its shapes and visits its pixels.
constexpr module_rules colshrink_rules{
    /*tie_gives_columns=*/false,
    shape_rules{/*mask_holds_or=*/true, /*widened_sums=*/false},
    /*jitter_step=*/3e-17,
    /*pilot_jitter_offset=*/13,
    /*unsigned_coverage=*/true,
    centring_offset{/*step=*/1e-17, /*noisy_shift=*/0, /*pilot_shift=*/2},
};
// The levels are computed on a change of key only, the mean term's with them.
constexpr cache_rules colshrink_cache{/*recompute_at_34=*/false};

struct colshrink_call {
  coloured_call frame;   // pilot_image set
  double wiener_factor;  // scales every noise variance; used exactly as read
};

namespace detail {

// p / (n*k + p) in double, n*k + p summed in that order, rounded to single;
// 0/0, which only a zero pilot power p meeting a zero noise power n*k gives,
// is 1: with no noise the coefficient is kept as it is.
inline float coloured_wiener_weight(double p, double noise) {
  const double denominator = noise + p;
  if (p == 0.0 && denominator == 0.0) return 1.0f;
  return static_cast<float>(p / denominator);
}

// The weights of one shape: every nonzero noisy coefficient a at index Q (NaN
// included) becomes single(a*w), w the Wiener weight of its pilot
// coefficient b against the noise power s*s*k (s its level); each adds
// single(s * single(single(w*w) * s)) to the residual variance, which this
// returns. Exact zeros are neither weighted nor counted.
template <class Size>
float weigh_coefficients(Size sz, float* coeffs, const float* pilot, const float* coef_noise_std,
                         double k) {
  const int g = sz.area();
  float variance = 0.0f;
  for (int q = 0; q < g; ++q) {
    const float a = coeffs[q];
    if (is_zero(a)) continue;
    const float b = pilot[q];
    const float s = coef_noise_std[q];
    const double B = static_cast<double>(b * b);
    const double S = static_cast<double>(s * s);
    const float w = coloured_wiener_weight(B, S * k);
    coeffs[q] = a * w;
    variance = variance + s * ((w * w) * s);
  }
  return variance;
}

// The mean term: its weight d from the pilot mean's power against the mean's
// noise power dc*dc*k/n, and its share of the residual variance.
struct mean_term {
  float weight;
  float variance;
};
inline mean_term weigh_mean(float pilot_mean, float dc_noise_std, double k, double n) {
  const double P = static_cast<double>(pilot_mean * pilot_mean);
  const double D = static_cast<double>(dc_noise_std * dc_noise_std);
  const float d = coloured_wiener_weight(P, D * k / n);
  return mean_term{d, (dc_noise_std * (d * d)) * dc_noise_std};
}

}  // namespace detail

// The whole filter on carved regions; `estimate` receives M*N doubles.
template <class Size>
filter_status colshrink_filter(Size sz, const colshrink_call& call, const coloured_scratch& s,
                               double* estimate) {
  const coloured_call& fc = call.frame;
  const shape_blocks& b = s.shape;
  const double k = call.wiener_factor;
  const accumulators acc{estimate, s.weight_sum, s.coverage_count,
                         static_cast<std::size_t>(fc.rows)};
  const second_image pilot_samples{s.pilot_copy, s.pilot.work_a};
  mean_level_memo mean_memo{s.mean_shape, false, false, 0.0f};
  auto step = [&](const pixel_visit& v, shape_cache& cache) -> filter_status {
    const shape_info shape = build_shape(sz, s.batch, b, v.sectors, s.noisy_copy, fc.rows, fc.cols,
                                         v.row, v.col, v.columns_first, colshrink_rules.shape,
                                         &pilot_samples);
    const double n = static_cast<double>(static_cast<std::uint32_t>(shape.m));
    const float mean = mean_in_double(shape.sum, shape.m);
    const float pilot_mean = mean_in_double(shape.second_sum, shape.m);
    centre_with_offset(sz, b.work_a, s.pilot.work_a, mean, colshrink_rules.offset);
    sa_dct_forward(sz, s.batch, b, shape, fc.dct_cells, /*proportional=*/true, &s.pilot);
    if (v.recompute)
      cache.dc_noise_std =
          shape_noise_levels(sz, s, shape, fc.dct_cells, true, mean_memo, fc.counts);
    if (shape.m == 0) return filter_status{true, 0};  // no pixel: nothing to add

    float variance = detail::weigh_coefficients(sz, b.work_b, s.pilot.work_b, s.coef_noise_std, k);
    const detail::mean_term dc = detail::weigh_mean(pilot_mean, cache.dc_noise_std, k, n);
    const float dc_estimate = mean * dc.weight;
    variance = floor_residual_variance(variance + dc.variance);
    for (int j = 0; j < sz.side(); ++j) b.group_cursor[j] = 0;
    sa_dct_inverse(sz, s.batch, b, shape, fc.dct_cells, /*proportional=*/true);
    const double w = 1.0 / (static_cast<double>(variance) * n);
    aggregate_estimate(sz, s.batch, acc, b.work_b, dc_estimate, w, b.shape_mask, v.row, v.col,
                       shape.window);
    return filter_status{true, 0};
  };
  return coloured_filter(sz, fc, s, colshrink_rules, colshrink_cache, estimate, step);
}

// Runs the filter with a scratch block of its own; false when the block
// could not be allocated. `form` chooses the vector instructions of the
// batched products and of the noise levels; every form the processor has
// gives the same result.
template <class Size>
bool run_colshrink_filter(Size sz, const colshrink_call& call, double* estimate,
                          vector_form form = widest_form()) {
  return with_scratch([&](arena& a) { return carve_coloured_scratch(a, sz, call.frame, form); },
                      [&](const coloured_scratch& s) { colshrink_filter(sz, call, s, estimate); });
}

// The filter's run-time body and its routine for every specialised size (h_max
// 4 to 11) are compiled once per build (colshrink_filter.cpp): a file that
// includes this header links them (tilvar_colshrink_core) instead of compiling
// them again. Any other size is compiled where it is used.
#define TILVAR_COLSHRINK_FILTER(prefix, Size) \
  prefix template filter_status colshrink_filter<Size>(Size, const colshrink_call&,               \
                                                       const coloured_scratch&, double*);
#define TILVAR_COLSHRINK_FILTERS(prefix) \
  TILVAR_COLSHRINK_FILTER(prefix, runtime_size) \
  TILVAR_COLSHRINK_FILTER(prefix, fixed_size<4>) \
  TILVAR_COLSHRINK_FILTER(prefix, fixed_size<5>) \
  TILVAR_COLSHRINK_FILTER(prefix, fixed_size<6>) \
  TILVAR_COLSHRINK_FILTER(prefix, fixed_size<7>) \
  TILVAR_COLSHRINK_FILTER(prefix, fixed_size<8>) \
  TILVAR_COLSHRINK_FILTER(prefix, fixed_size<9>) \
  TILVAR_COLSHRINK_FILTER(prefix, fixed_size<10>) \
  TILVAR_COLSHRINK_FILTER(prefix, fixed_size<11>)
TILVAR_COLSHRINK_FILTERS(extern)

}  // namespace tilvar
