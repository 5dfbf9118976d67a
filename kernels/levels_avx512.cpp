// The noise-level kernels of the AVX-512 form (kernels/level_lanes.hpp), in a
// source of their own so that they compile beside the form's batched
// products (form_avx512.cpp).
#include "shared/vector_form.hpp"

#if TILVAR_FORM_AVX512
#include <immintrin.h>

#include "kernels/level_lanes.hpp"
#include "dft/fft32.hpp"
#include "shared/numerics.hpp"

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace tilvar {
// The noise levels of several grids at once, one per lane: eight on the
// unrolled path, whose products are formed in double (eight to a register),
// sixteen on the table path, whose sums are in single precision.
namespace unrolled_avx512 {
constexpr int lanes = 8;
using real = __m256;
using wide = __m512d;
// The zero-masking forms with every lane selected are the plain conversions
// (GCC 12's plain ones warn about their undefined source).
TILVAR_FFT_INLINE wide widen(real v) { return _mm512_maskz_cvtps_pd(0xFF, v); }
TILVAR_FFT_INLINE real narrow(wide v) { return _mm512_maskz_cvtpd_ps(0xFF, v); }
TILVAR_FFT_INLINE double lane_value(wide v, int l) { return v[l]; }
#include "kernels/vector_lanes.inc"
#include "dft/fft32_kernels.inc"
#include "kernels/level_lanes.inc"
}  // namespace unrolled_avx512

namespace table_avx512 {
constexpr int lanes = 16;
using real = __m512;
using half_wide = __m512d;
#include "kernels/wide_pair.inc"
// The halves by shuffles: the casts of GCC 12 warn about undefined lanes.
TILVAR_FFT_INLINE wide widen(real v) {
  const __m256 lo = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 hi = __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
  return {_mm512_maskz_cvtps_pd(0xFF, lo), _mm512_maskz_cvtps_pd(0xFF, hi)};
}
TILVAR_FFT_INLINE real narrow(wide v) {
  const __m256 lo = _mm512_maskz_cvtpd_ps(0xFF, v.lo), hi = _mm512_maskz_cvtpd_ps(0xFF, v.hi);
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
#include "kernels/vector_lanes.inc"
#include "dft/fft32_kernels.inc"
#include "kernels/level_lanes.inc"
}  // namespace table_avx512

const level_kernels level_kernels_avx512{
    vector_form::avx512,        unrolled_avx512::lanes, &unrolled_avx512::unrolled_step,
    &unrolled_avx512::unrolled_weigh, table_avx512::lanes,   &table_avx512::table_levels};
}  // namespace tilvar
#pragma GCC pop_options
#endif
