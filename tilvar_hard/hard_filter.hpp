// The hard-thresholding filter, free of the host: it works on a plain view of
// one call's inputs (hard_call) and on regions of one scratch block. The MEX
// entry checks every input before it builds the view; the filter trusts it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/aggregate.hpp"
#include "shared/batch_scratch.hpp"
#include "shared/frame.hpp"
#include "shared/full_square.hpp"
#include "shared/jitter.hpp"
#include "shared/numerics.hpp"
#include "shared/rules.hpp"
#include "shared/scratch.hpp"
#include "shared/shape.hpp"
#include "shared/shape_path.hpp"
#include "shared/sizes.hpp"
#include "shared/square_path.hpp"
#include "shared/vector_form.hpp"

#if TILVAR_BATCHES
#include <emmintrin.h>
#endif

namespace tilvar {

struct hard_call {
  std::int32_t rows;                          // M
  std::int32_t cols;                          // N
  std::int32_t h_max;
  const std::uint8_t* scale_indices;          // M*N*8, plane p at p*M*N
  const double* noisy_image;                  // M*N, column-major
  double noise_sigma;
  const double* const* dct_cells;             // entry n-1: the n x n matrix, n = 1..f
  const std::uint8_t* const* sector_cells;    // 8*h_max^2 masks of f*f bytes
  const double* scale_set;
  std::size_t scale_count;                    // L
  std::int32_t max_coverage;
  const double* threshold_factors;            // at least f*f
  bool proportional;                          // proportional alignment
  const double* noise_sigma_map;              // M*N, or null
};

// How tilvar_hard builds its shapes and visits its pixels.
constexpr module_rules hard_rules{
    /*tie_gives_columns=*/false,
    shape_rules{/*mask_holds_or=*/false, /*widened_sums=*/false},
    white_jitter_step,
    /*pilot_jitter_offset=*/0,
    /*unsigned_coverage=*/false,
    centring_offset{0.0, 0, 0},
};

struct hard_scratch {
  double* noisy_copy;
  shape_blocks shape;
  float* weight_sum;
  std::int32_t* scale_values;
  std::uint16_t* coverage_count;
  batch_blocks batch;      // specialised sizes only
};

// The regions of one call's scratch block, in order. Run on a measuring arena
// for the size, then on the block. `form`: the vector instructions of the
// batched products.
template <class Size>
hard_scratch carve_hard_scratch(arena& a, Size sz, const hard_call& call,
                                vector_form form = widest_form()) {
  const std::size_t P = static_cast<std::size_t>(call.rows) * static_cast<std::size_t>(call.cols);
  hard_scratch s{};
  s.noisy_copy = a.take<double>(P);
  s.shape = carve_shape_blocks(a, sz, 1);
  s.weight_sum = a.take<float>(P);
  s.scale_values = a.take<std::int32_t>(call.scale_count);
  s.coverage_count = a.take<std::uint16_t>(P);
  s.batch = carve_batch_blocks(a, sz, form);
  return s;
}

namespace detail {

// The threshold of a shape or square: the product of the factor and sigma in
// double, rounded to single precision. The earlier argument list takes the
// factor as a double; the current one rounds it to single precision first.
template <bool Earlier>
float hard_threshold(double factor, double sigma) {
  const double fac = Earlier ? factor : static_cast<double>(static_cast<float>(factor));
  return static_cast<float>(fac * sigma);
}

// Zeroes x when -thr < x < thr (both strict); tells whether x was kept.
// Without a branch: which coefficients fall below a threshold is no pattern
// a processor predicts.
inline bool keep_coefficient(float& x, float thr) {
  const bool below = (-thr < x) & (x < thr);
  x = below ? 0.0f : x;
  return !below;
}

// The flat test of a full square (element (q, p) at square[q + M*p]): its
// mean, a single-precision running sum of the double samples divided by g,
// within 1e-5 of its minimum, a float that starts at 100000 and takes every
// sample below it. A flat square adds its clipped mean, untransformed, and
// the test says true.
template <class Size>
bool add_if_flat(Size sz, const accumulators& acc, std::size_t origin, const double* square) {
  const int f = sz.side();
  const int g = sz.area();
  const std::size_t M = acc.rows;
  float minimum = 100000.0f;
  float total = 0.0f;
  for (int p = 0; p < f; ++p) {
    const double* column = square + M * static_cast<std::size_t>(p);
    for (int q = 0; q < f; ++q) {
      const double x = column[q];
      total = add_rounded(total, x);
      if (static_cast<double>(minimum) > x) minimum = static_cast<float>(x);
    }
  }
  const float mean = total / static_cast<float>(g);
  if (!(static_cast<double>(mean - minimum) < 1e-5)) return false;
  const float flat_weight = static_cast<float>(1.0 / static_cast<double>(g));
  const float c = mean > 1.0f ? 1.0f : (mean < 0.0f ? 0.0f : mean);
  const double add = static_cast<double>(c * flat_weight);
  for (int p = 0; p < f; ++p) {
    const std::size_t column = origin + M * static_cast<std::size_t>(p);
    for (int q = 0; q < f; ++q) {
      acc.estimate[column + q] += add;
      acc.weight_sum[column + q] = acc.weight_sum[column + q] + flat_weight;
      ++acc.coverage_count[column + q];
    }
  }
  return true;
}

// Whether the flat test surely says no, found without its chain of g
// dependent roundings (the specialised routines' shortcut; false otherwise,
// and false whenever it cannot be sure: then the test runs).
//
// With every |sample| <= b, each of the running sum's g roundings (double,
// then single precision) moves it by less than 2^-23 g b, so the test's mean
// is within 2^-23 g b of the exact average, rounding of the quotient
// included; its minimum is the smallest sample rounded (or 100000, which is
// only lower), and the difference's own rounding is relative. An exact
// average above the smallest sample by more than 1.00001e-5 + 2^-22 g b (the
// bound doubled, for the double sums here) therefore leaves the test's mean -
// minimum above 1e-5. NaN or a huge sample fails the comparisons.
template <class Size>
bool surely_uneven(Size sz, const double* square, std::size_t M) {
#if TILVAR_BATCHES
  if constexpr (takes_batches<Size>()) {
    constexpr int f = Size::side();
    constexpr int g = f * f;
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d sum = _mm_setzero_pd(), low = _mm_set1_pd(100000.0), big = _mm_setzero_pd();
    for (int p = 0; p < f; ++p) {
      const double* column = square + M * static_cast<std::size_t>(p);
      for (int q = 0; q < f; q += 2) {
        // The odd last sample: once in the sum, twice in the extremes.
        const __m128d x = q + 1 < f ? _mm_loadu_pd(column + q) : _mm_load1_pd(column + q);
        sum = _mm_add_pd(sum, q + 1 < f ? x : _mm_load_sd(column + q));
        low = _mm_min_pd(low, x);
        big = _mm_max_pd(big, _mm_andnot_pd(sign, x));
      }
    }
    double sums[2], lows[2], bigs[2];
    _mm_storeu_pd(sums, sum);
    _mm_storeu_pd(lows, low);
    _mm_storeu_pd(bigs, big);
    const double lowest = lows[0] < lows[1] ? lows[0] : lows[1];
    const double b = bigs[0] > bigs[1] ? bigs[0] : bigs[1];
    const double mean = (sums[0] + sums[1]) / g;
    return b < 1e30 && mean - lowest > 1.00001e-5 + b * (g * 0x1p-22);
  }
#endif
  (void)sz;
  (void)square;
  (void)M;
  return false;
}

// The full-square path of pixel (k, l), whose square lies inside the image.
template <class Size, bool Earlier>
void hard_full_square(Size sz, const hard_call& call, const hard_scratch& s,
                      const accumulators& acc, int k, int l, double sigma) {
  const int f = sz.side();
  const int g = sz.area();
  const std::size_t M = acc.rows;
  const std::size_t origin = square_origin(sz, M, k, l);
  const double* square = s.noisy_copy + origin;
  if (!surely_uneven(sz, square, M) && add_if_flat(sz, acc, origin, square)) return;

  // Transform, threshold with the first coefficient exempt, transform back.
  float* inter = s.shape.work_a;
  float* result = s.shape.work_b;
  square_block Y;
  transform_squares(sz, s.batch, call.dct_cells, &square, M, 1, &inter, &result, &Y);
  const float thr = hard_threshold<Earlier>(call.threshold_factors[g - 1], sigma);
  std::int32_t retained = 1;
  for (int p = 0; p < f; ++p)
    for (int q = p == 0 ? 1 : 0; q < f; ++q) retained += keep_coefficient(Y.at(q, p), thr) ? 1 : 0;
  const square_block values = restore_square(sz, s.batch, call.dct_cells, Y, s.shape.work_a);

  const float w = static_cast<float>(
      1.0 / (static_cast<double>(f) * (static_cast<double>(f) * static_cast<double>(retained))));
  add_square_estimate(sz, acc, origin, values, 0.0f, w);
}

// The adaptive path of pixel (k, l) with direction lengths h.
template <class Size, bool Earlier>
void hard_adaptive(Size sz, const hard_call& call, const hard_scratch& s,
                   const accumulators& acc, int k, int l, std::size_t i,
                   const std::int32_t h[8], double sigma) {
  const std::size_t P = static_cast<std::size_t>(call.rows) * static_cast<std::size_t>(call.cols);
  const shape_blocks& b = s.shape;

  const std::uint8_t* sectors[8];
  select_sectors(sectors, call.sector_cells, h, sz.h_max());
  const bool by_columns = columns_first(call.scale_indices, P, i, hard_rules.tie_gives_columns);
  const shape_info shape = build_shape(sz, s.batch, b, sectors, s.noisy_copy, call.rows, call.cols,
                                       k, l, by_columns, hard_rules.shape);
  if (shape.m == 0) return;  // no pixel: no mean, nothing to add
  const float mean = mean_in_double(shape.sum, shape.m);
  centre_and_forward(sz, s.batch, b, shape, mean, call.dct_cells, call.proportional);

  const float thr = hard_threshold<Earlier>(call.threshold_factors[shape.m - 1], sigma);
  // The earlier argument list neither tests nor counts exact zeros.
  std::int32_t retained = 1;
  for_each_coefficient(sz, b, shape, Earlier, [&](int n) {
    retained += keep_coefficient(b.work_b[n], thr) ? 1 : 0;
  });

  sa_dct_inverse(sz, s.batch, b, shape, call.dct_cells, call.proportional);

  const double w = 1.0 / (static_cast<double>(shape.m) * static_cast<double>(retained));
  aggregate_estimate(sz, s.batch, acc, b.work_b, mean, w, b.shape_mask, k, l, shape.window);
}

}  // namespace detail

// The whole filter on carved regions; `estimate` receives M*N doubles.
template <class Size, bool Earlier>
void hard_filter(Size sz, const hard_call& call, const hard_scratch& s, double* estimate) {
  const std::size_t M = static_cast<std::size_t>(call.rows);
  const std::size_t P = M * static_cast<std::size_t>(call.cols);

  const accumulators acc{estimate, s.weight_sum, s.coverage_count, M};
  fill_scale_values(s.scale_values, call.scale_set, call.scale_count);
  clear_accumulators(acc, P);
  jitter_ramp(s.noisy_copy, call.noisy_image, P, 0, hard_rules.jitter_step);

  white_noise_pixels<Earlier>(
      sz, call, hard_rules, acc, s.scale_values,
      [&](int k, int l, double sigma) {
        detail::hard_full_square<Size, Earlier>(sz, call, s, acc, k, l, sigma);
      },
      [&](int k, int l, std::size_t i, const std::int32_t lengths[8], double sigma) {
        detail::hard_adaptive<Size, Earlier>(sz, call, s, acc, k, l, i, lengths, sigma);
      });
}

// Runs the filter with a scratch block of its own: one allocation, freed
// before the return. False when the block could not be allocated. `form`
// chooses the vector instructions of the batched products; every form the
// processor has gives the same result.
template <class Size, bool Earlier>
bool run_hard_filter(Size sz, const hard_call& call, double* estimate,
                     vector_form form = widest_form()) {
  return with_scratch([&](arena& a) { return carve_hard_scratch(a, sz, call, form); },
                      [&](const hard_scratch& s) { hard_filter<Size, Earlier>(sz, call, s, estimate); });
}

// The filter's run-time body and its routine for every specialised size (h_max
// 6 to 19) are compiled once per build, in both argument lists
// (hard_filter_current.cpp, hard_filter_earlier.cpp): a file that includes this
// header links them (tilvar_hard_core) instead of compiling them again. Any
// other size is compiled where it is used.
#define TILVAR_HARD_FILTER(prefix, Size, Earlier) \
  prefix template void hard_filter<Size, Earlier>(Size, const hard_call&,                         \
                                                  const hard_scratch&, double*);
#define TILVAR_HARD_FILTERS(prefix, Earlier) \
  TILVAR_HARD_FILTER(prefix, runtime_size, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<6>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<7>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<8>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<9>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<10>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<11>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<12>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<13>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<14>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<15>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<16>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<17>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<18>, Earlier) \
  TILVAR_HARD_FILTER(prefix, fixed_size<19>, Earlier)
TILVAR_HARD_FILTERS(extern, false)
TILVAR_HARD_FILTERS(extern, true)

}  // namespace tilvar
