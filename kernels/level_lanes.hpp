// The noise levels of several grids at once, one grid per lane of a vector:
// the basis images of one shape are independent of each other, and one
// transform alone leaves most of a vector unit idle.
//
// Each lane performs exactly the operations of the scalar computation, in
// its order (kernels/level_lanes.inc, compiled once with one lane for the
// scalar path and once per vector form with one grid per lane), so every
// form gives the scalar bits.
#pragma once

#include <cstddef>

#include "shared/vector_form.hpp"

namespace tilvar {

// `lanes` grids side by side, each an N x N grid (N = dft_size) that is zero
// outside its top-left corner x corner cells. Every buffer holds each of its
// floats once per lane: float i of lane l at i*lanes + l.
//   in:   cell (a, b), a, b < corner, at float a + stride*b; on the unrolled
//         path (N = 32) rows of 32 cells, or of 16 when the corner is at most
//         16, whose cells from corner on are zero; on the table path any
//         stride >= corner
//   half: the transforms' intermediate values
//   out:  the unrolled path's squared magnitudes
// The spectrum, sigma and table are those of the scalar computation.
struct lane_grids {
  int dft_size;
  const double* noise_psd;  // N*N, P(k1, k2) at k1 + N*k2
  double noise_sigma;
  const float* exp_table;   // the table path's 2*N*N floats
  const float* in;
  int stride;
  int corner;               // 1..N, and at most 32 on the unrolled path
  float* half;
  float* out;
};

// Writes the level of every lane's grid to levels[0 .. lanes-1]. Overwrites
// `half` and `out`.
using level_kernel = void (*)(const lane_grids&, float* levels);

// The unrolled path in steps, so that one batch's weighing runs beside the
// next batch's transforms: a step transforms the grids into `out` (their
// squared magnitudes) and weighs `earlier` (an `out` of the step before, or
// null) into earlier_levels; the last batch's are weighed on their own.
using unrolled_kernel = void (*)(const lane_grids&, const float* earlier, float* earlier_levels);
using weigh_kernel = void (*)(const lane_grids&, const float* squares, float* levels);

// The most lanes a form may have: a batch's levels and its basis images'
// indices are held in arrays of this size.
constexpr int max_level_lanes = 16;

// The kernels of one form; each path has the number of lanes that suits it
// (1..max_level_lanes): the unrolled path's products are formed in double.
struct level_kernels {
  vector_form form;
  int unrolled_lanes;
  unrolled_kernel unrolled;  // N = 32: r2c32 and fft32
  weigh_kernel weigh;
  int table_lanes;
  level_kernel table;        // any N: the exp_table sums
};

// The floats one lane takes in each buffer; the unrolled path has two
// `out` buffers of unrolled_squares floats, one for the batch being
// transformed and one for the batch being weighed.
struct level_floats {
  std::size_t in, half, out;
};

constexpr std::size_t unrolled_squares = 17 * 32;

// The row stride of `in` on the unrolled path: the rows the transforms read.
inline int unrolled_stride(int corner) { return corner <= 16 ? 16 : 32; }

inline level_floats level_region_floats(int dft_size, int corner, bool unrolled) {
  const std::size_t c = static_cast<std::size_t>(corner);
  if (unrolled)
    return level_floats{static_cast<std::size_t>(unrolled_stride(corner)) * c, 2 * 17 * 32,
                        2 * unrolled_squares};
  const std::size_t bins = static_cast<std::size_t>(dft_size) / 2 + 1;
  return level_floats{c * c, 2 * c * bins, 0};
}

#if TILVAR_BATCHES
// The kernels of each form, compiled once per build in kernels/levels_*.cpp.
extern const level_kernels level_kernels_sse2;
#if TILVAR_FORM_AVX
extern const level_kernels level_kernels_avx;
#endif
#if TILVAR_FORM_AVX512
extern const level_kernels level_kernels_avx512;
#endif
#endif

// The level kernels of `form`; a form this build lacks gives SSE2's, and a
// build without vector kernels none (null: one grid at a time).
inline const level_kernels* level_kernels_of(vector_form form) {
#if TILVAR_BATCHES
#if TILVAR_FORM_AVX512
  if (form == vector_form::avx512) return &level_kernels_avx512;
#endif
#if TILVAR_FORM_AVX
  if (form == vector_form::avx) return &level_kernels_avx;
#endif
  (void)form;
  return &level_kernels_sse2;
#else
  (void)form;
  return nullptr;
#endif
}

}  // namespace tilvar
