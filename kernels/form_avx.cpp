// The kernels of the AVX form: four doubles per instruction, compiled for AVX
// alone; they run only where the processor and its system have AVX.
#include "shared/line_batches.hpp"

#if TILVAR_FORM_AVX
#include <immintrin.h>

#include "kernels/batch_budget.hpp"
#include "kernels/level_lanes.hpp"
#include "dft/fft32.hpp"
#include "shared/numerics.hpp"

#pragma GCC push_options
#pragma GCC target("avx")
namespace tilvar {
namespace batch_avx {
struct ops {
  using vd = __m256d;
  static constexpr vector_form form = vector_form::avx;
  // Tails are held per product in this form: no gathers.
  static constexpr bool gathers = false;
  using offsets = int;
  static offsets gather_offsets(std::ptrdiff_t) { return 0; }
  static vd gather(const double*, offsets, int);
  static offsets distances(const double* const*, int);
  static vd gather_apart(const double*, offsets, int);
  static constexpr int width_shift = 2;
  static constexpr int budget = batch_detail::narrow_budget;
  static __m128d low(vd v) { return _mm256_castpd256_pd128(v); }
  static vd splat(const double* x) { return _mm256_broadcast_sd(x); }
  static vd load(const double* p) { return _mm256_loadu_pd(p); }
  static vd mul(vd a, vd b) { return _mm256_mul_pd(a, b); }
  static vd add(vd a, vd b) { return _mm256_add_pd(a, b); }
  static vd to_single(vd v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
  static void store(float* p, vd v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
};
#include "kernels/batch_form.inc"
}  // namespace batch_avx

const batch_kernels batch_kernels_avx = batch_avx::kernels;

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
