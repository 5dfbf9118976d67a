// The Wiener filter, free of the host: it refines a noisy image with a pilot
// estimate (usually tilvar_hard's result) by empirical Wiener shrinkage in
// the shape-adaptive DCT domain. It works on a plain view of one call's
// inputs (shrink_call) and on regions of one scratch block; the MEX entry
// checks every input before it builds the view, and the filter trusts it.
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
#include "shared/sa_dct.hpp"
#include "shared/scratch.hpp"
#include "shared/shape.hpp"
#include "shared/shape_path.hpp"
#include "shared/sizes.hpp"
#include "shared/square_path.hpp"
#include "shared/vector_form.hpp"
#include "shared/wiener.hpp"
#include "tilvar_shrink/square_sums.hpp"

namespace tilvar {

struct shrink_call {
  std::int32_t rows;                          // M
  std::int32_t cols;                          // N
  std::int32_t h_max;                         // the largest scale_set length
  const std::uint8_t* scale_indices;          // M*N*8, plane p at p*M*N
  const double* noisy_image;                  // M*N, column-major
  const double* pilot_image;                  // M*N, column-major
  double noise_sigma;
  const double* const* dct_cells;             // entry n-1: the n x n matrix, n = 1..f
  const std::uint8_t* const* sector_cells;    // 8*h_max^2 masks of f*f bytes
  const double* scale_set;
  std::size_t scale_count;                    // L
  std::int32_t max_coverage;
  bool proportional;                          // proportional alignment
  const double* noise_sigma_map;              // M*N, or null
};

// How tilvar_shrink builds its shapes and visits its pixels: a tie of the
// orientation test gives columns, the sums take the double samples, the pilot
// copy's ramp starts 128 steps up, and both images lose the noisy mean.
constexpr module_rules shrink_rules{
    /*tie_gives_columns=*/true,
    shape_rules{/*mask_holds_or=*/false, /*widened_sums=*/true},
    white_jitter_step,
    /*pilot_jitter_offset=*/128,
    /*unsigned_coverage=*/false,
    centring_offset{0.0, 0, 0},
};

// The sizes of the specialised routines; every other h_max runs the
// run-time-size body.
constexpr int shrink_first_specialised = 5;
constexpr int shrink_last_specialised = 18;

struct shrink_scratch {
  double* noisy_copy;
  double* pilot_copy;
  shape_blocks shape;      // the noisy blocks and the shape's tables
  second_blocks pilot;     // the pilot blocks, beside the noisy ones
  float* weight_sum;
  std::int32_t* scale_values;
  std::uint16_t* coverage_count;
  batch_blocks batch;      // specialised sizes only
  square_sums* sums_ahead; // specialised sizes only
};

// The regions of one call's scratch block, in order. Run on a measuring arena
// for the size, then on the block. `form`: the vector instructions of the
// batched products.
template <class Size>
shrink_scratch carve_shrink_scratch(arena& a, Size sz, const shrink_call& call,
                                    vector_form form = widest_form()) {
  const std::size_t P = static_cast<std::size_t>(call.rows) * static_cast<std::size_t>(call.cols);
  const std::size_t g = static_cast<std::size_t>(sz.area());
  shrink_scratch s{};
  s.noisy_copy = a.take<double>(P);
  s.pilot_copy = a.take<double>(P);
  s.shape = carve_shape_blocks(a, sz, 2);  // the pilot's lines beside the noisy ones
  s.pilot.work_a = a.take<float>(g);
  s.pilot.work_b = a.take<float>(g);
  s.weight_sum = a.take<float>(P);
  s.scale_values = a.take<std::int32_t>(call.scale_count);
  s.coverage_count = a.take<std::uint16_t>(P);
  s.batch = carve_batch_blocks(a, sz, form);
  if constexpr (takes_batches<Size>()) {
    s.sums_ahead = a.take<square_sums>(1);
    if (s.sums_ahead != nullptr) s.sums_ahead->count = 0;  // none made yet
  }
  return s;
}

namespace detail {

// The full-square path of pixel (k, l), whose square lies inside the image.
// `noise` is the noise variance of the pixel.
template <class Size, bool Earlier>
void shrink_full_square(Size sz, const shrink_call& call, const shrink_scratch& s,
                        const accumulators& acc, int k, int l, noise_variance_t<Earlier> noise) {
  const int f = sz.side();
  const int g = sz.area();
  const std::size_t M = acc.rows;
  const std::size_t origin = square_origin(sz, M, k, l);
  float* Y = s.shape.work_b;
  float* P = s.pilot.work_b;

  // Both squares into single precision; the sums take the double samples
  // (the specialised routines sum several squares at once).
  float noisy_sum = 0.0f;
  float pilot_sum = 0.0f;
#if TILVAR_BATCHES
  if constexpr (takes_batches<Size>()) {
    full_square_sums(sz, s.noisy_copy, s.pilot_copy, call.rows, call.cols, call.scale_indices,
                     s.scale_values, k, l, origin, *s.sums_ahead, noisy_sum, pilot_sum);
    for (int p = 0; p < f; ++p) {
      const std::size_t column = origin + M * static_cast<std::size_t>(p);
      for (int q = 0; q < f; ++q) {
        Y[q + f * p] = static_cast<float>(s.noisy_copy[column + q]);
        P[q + f * p] = static_cast<float>(s.pilot_copy[column + q]);
      }
    }
  } else
#endif
  for (int p = 0; p < f; ++p) {
    const std::size_t column = origin + M * static_cast<std::size_t>(p);
    for (int q = 0; q < f; ++q) {
      const double a = s.noisy_copy[column + q];
      const double b = s.pilot_copy[column + q];
      Y[q + f * p] = static_cast<float>(a);
      P[q + f * p] = static_cast<float>(b);
      noisy_sum = add_rounded(noisy_sum, a);
      pilot_sum = add_rounded(pilot_sum, b);
    }
  }
  const float count = static_cast<float>(g);
  const float noisy_mean = noisy_sum / count;
  const float pilot_mean = pilot_sum / count;
  for (int n = 0; n < g; ++n) {
    Y[n] = Y[n] - noisy_mean;
    P[n] = P[n] - noisy_mean;
  }

  const float* squares[2] = {Y, P};
  float* inter[2] = {s.shape.work_a, s.pilot.work_a};
  float* result[2] = {Y, P};
  square_block coeffs[2];
  transform_squares(sz, s.batch, call.dct_cells, squares, static_cast<std::size_t>(f), 2, inter,
                    result, coeffs);

  // Every coefficient is weighted, the first one and exact zeros included.
  float energy = 0.0f;
  for (int p = 0; p < f; ++p)
    for (int q = 0; q < f; ++q) {
      const float w = apply_wiener_weight(coeffs[0].at(q, p), coeffs[1].at(q, p), noise);
      energy = energy + w * w;
    }
  const float d = dc_wiener_weight(pilot_mean * pilot_mean, noise, count);
  const float total = floor_weight_energy(d * d + energy, energy_floor<Earlier>());
  const float offset = noisy_mean * d;

  const square_block values = restore_square(sz, s.batch, call.dct_cells, coeffs[0], s.shape.work_a);
  add_square_estimate(sz, acc, origin, values, offset,
                      square_wiener_weight(static_cast<double>(f), total, energy_floor<Earlier>()));
}

// The adaptive path of pixel (k, l) with direction lengths h.
template <class Size, bool Earlier>
void shrink_adaptive(Size sz, const shrink_call& call, const shrink_scratch& s,
                     const accumulators& acc, int k, int l, std::size_t i,
                     const std::int32_t h[8], noise_variance_t<Earlier> noise) {
  const std::size_t P = static_cast<std::size_t>(call.rows) * static_cast<std::size_t>(call.cols);
  const shape_blocks& b = s.shape;

  const std::uint8_t* sectors[8];
  select_sectors(sectors, call.sector_cells, h, sz.h_max());
  const bool by_columns = columns_first(call.scale_indices, P, i, shrink_rules.tie_gives_columns);
  const second_image pilot_samples{s.pilot_copy, s.pilot.work_a};
  const shape_info shape = build_shape(sz, s.batch, b, sectors, s.noisy_copy, call.rows, call.cols,
                                       k, l, by_columns, shrink_rules.shape, &pilot_samples);
  if (shape.m == 0) return;  // no pixel: no mean, nothing to add

  // Both sample sets lose the noisy mean; the pilot keeps the difference of
  // the two means in its first coefficient.
  const float count = single_count(shape.m);
  const float noisy_mean = shape.sum / count;
  const float pilot_mean = shape.second_sum / count;
  centre_and_forward(sz, s.batch, b, shape, noisy_mean, call.dct_cells, call.proportional,
                     &s.pilot);

  // The earlier argument list leaves exact zeros alone and out of the energy.
  float energy = 0.0f;
  for_each_coefficient(sz, b, shape, Earlier, [&](int n) {
    const float w = apply_wiener_weight(b.work_b[n], s.pilot.work_b[n], noise);
    energy = energy + w * w;
  });
  const float d = dc_wiener_weight(pilot_mean * pilot_mean, noise, count);
  const float total = floor_weight_energy(d * d + energy, energy_floor<Earlier>());
  const float restore = noisy_mean * d;

  sa_dct_inverse(sz, s.batch, b, shape, call.dct_cells, call.proportional);

  const double w = static_cast<double>(shape_wiener_weight(count, total, energy_floor<Earlier>()));
  aggregate_estimate(sz, s.batch, acc, b.work_b, restore, w, b.shape_mask, k, l, shape.window);
}

}  // namespace detail

// The whole filter on carved regions; `estimate` receives M*N doubles.
template <class Size, bool Earlier>
void shrink_filter(Size sz, const shrink_call& call, const shrink_scratch& s, double* estimate) {
  const std::size_t M = static_cast<std::size_t>(call.rows);
  const std::size_t P = M * static_cast<std::size_t>(call.cols);

  const accumulators acc{estimate, s.weight_sum, s.coverage_count, M};
  fill_scale_values(s.scale_values, call.scale_set, call.scale_count);
  clear_accumulators(acc, P);
  jitter_ramp(s.noisy_copy, call.noisy_image, P, 0, shrink_rules.jitter_step);
  jitter_ramp(s.pilot_copy, call.pilot_image, P, shrink_rules.pilot_jitter_offset,
              shrink_rules.jitter_step);

  white_noise_pixels<Earlier>(
      sz, call, shrink_rules, acc, s.scale_values,
      [&](int k, int l, double sigma) {
        detail::shrink_full_square<Size, Earlier>(sz, call, s, acc, k, l,
                                                  noise_variance<Earlier>(sigma));
      },
      [&](int k, int l, std::size_t i, const std::int32_t lengths[8], double sigma) {
        detail::shrink_adaptive<Size, Earlier>(sz, call, s, acc, k, l, i, lengths,
                                               noise_variance<Earlier>(sigma));
      });
}

// Runs the filter with a scratch block of its own: one allocation, freed
// before the return. False when the block could not be allocated. `form`
// chooses the vector instructions of the batched products; every form the
// processor has gives the same result.
template <class Size, bool Earlier>
bool run_shrink_filter(Size sz, const shrink_call& call, double* estimate,
                       vector_form form = widest_form()) {
  return with_scratch([&](arena& a) { return carve_shrink_scratch(a, sz, call, form); },
                      [&](const shrink_scratch& s) {
                        shrink_filter<Size, Earlier>(sz, call, s, estimate);
                      });
}

// The filter's run-time body and its routine for every specialised size (h_max
// 5 to 18) are compiled once per build, in both argument lists
// (shrink_filter_current.cpp, shrink_filter_earlier.cpp): a file that includes
// this header links them (tilvar_shrink_core) instead of compiling them again.
// Any other size is compiled where it is used.
#define TILVAR_SHRINK_FILTER(prefix, Size, Earlier) \
  prefix template void shrink_filter<Size, Earlier>(Size, const shrink_call&,                     \
                                                    const shrink_scratch&, double*);
#define TILVAR_SHRINK_FILTERS(prefix, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, runtime_size, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<5>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<6>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<7>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<8>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<9>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<10>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<11>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<12>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<13>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<14>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<15>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<16>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<17>, Earlier) \
  TILVAR_SHRINK_FILTER(prefix, fixed_size<18>, Earlier)
TILVAR_SHRINK_FILTERS(extern, false)
TILVAR_SHRINK_FILTERS(extern, true)

}  // namespace tilvar
