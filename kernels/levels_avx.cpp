// The noise-level kernels of the AVX form (kernels/level_lanes.hpp), in a
// source of their own so that they compile beside the form's batched
// products (form_avx.cpp).
#include "shared/vector_form.hpp"

#if TILVAR_FORM_AVX
#include <immintrin.h>

#include "kernels/level_lanes.hpp"
#include "dft/fft32.hpp"
#include "shared/numerics.hpp"

#pragma GCC push_options
#pragma GCC target("avx")
namespace tilvar {
// The noise levels of several grids at once, one per lane: four on the
// unrolled path, whose products are formed in double (four to a register),
// eight on the table path, whose sums are in single precision.
namespace unrolled_avx {
constexpr int lanes = 4;
using real = __m128;
using wide = __m256d;
TILVAR_FFT_INLINE wide widen(real v) { return _mm256_cvtps_pd(v); }
TILVAR_FFT_INLINE real narrow(wide v) { return _mm256_cvtpd_ps(v); }
TILVAR_FFT_INLINE double lane_value(wide v, int l) { return v[l]; }
#include "kernels/vector_lanes.inc"
#include "dft/fft32_kernels.inc"
#include "kernels/level_lanes.inc"
}  // namespace unrolled_avx

namespace table_avx {
constexpr int lanes = 8;
using real = __m256;
using half_wide = __m256d;
#include "kernels/wide_pair.inc"
TILVAR_FFT_INLINE wide widen(real v) {
  return {_mm256_cvtps_pd(_mm256_castps256_ps128(v)), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1))};
}
TILVAR_FFT_INLINE real narrow(wide v) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(v.lo)), _mm256_cvtpd_ps(v.hi),
                              1);
}
#include "kernels/vector_lanes.inc"
#include "dft/fft32_kernels.inc"
#include "kernels/level_lanes.inc"
}  // namespace table_avx

const level_kernels level_kernels_avx{
    vector_form::avx,        unrolled_avx::lanes, &unrolled_avx::unrolled_step,
    &unrolled_avx::unrolled_weigh, table_avx::lanes,   &table_avx::table_levels};
}  // namespace tilvar
#pragma GCC pop_options
#endif
