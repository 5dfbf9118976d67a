// The kernels of the SSE2 form: two doubles per instruction. Every x86-64
// processor has it, and every 32-bit build requires it.
#include "shared/line_batches.hpp"

#if TILVAR_BATCHES
#include <immintrin.h>

#include "kernels/batch_budget.hpp"
#include "kernels/level_lanes.hpp"
#include "dft/fft32.hpp"
#include "shared/numerics.hpp"

namespace tilvar {
namespace batch_sse2 {
struct ops {
  using vd = __m128d;
  static constexpr vector_form form = vector_form::sse2;
  // Tails are held per product in this form: no gathers.
  static constexpr bool gathers = false;
  using offsets = int;
  static offsets gather_offsets(std::ptrdiff_t) { return 0; }
  static vd gather(const double*, offsets, int);
  static offsets distances(const double* const*, int);
  static vd gather_apart(const double*, offsets, int);
  static constexpr int width_shift = 1;
  static constexpr int budget = batch_detail::narrow_budget;
  static __m128d low(vd v) { return v; }
  static vd splat(const double* x) { return _mm_load1_pd(x); }
  static vd load(const double* p) { return _mm_loadu_pd(p); }
  static vd mul(vd a, vd b) { return _mm_mul_pd(a, b); }
  static vd add(vd a, vd b) { return _mm_add_pd(a, b); }
  static vd to_single(vd v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
  static void store(float* p, vd v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v));
  }
};
#include "kernels/batch_form.inc"
}  // namespace batch_sse2

const batch_kernels batch_kernels_sse2 = batch_sse2::kernels;

// The noise levels of four grids at once, one per lane, on both paths.
namespace levels_sse2 {
constexpr int lanes = 4;
using real = __m128;
using half_wide = __m128d;
#include "kernels/wide_pair.inc"
TILVAR_FFT_INLINE wide widen(real v) {
  return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}
TILVAR_FFT_INLINE real narrow(wide v) {
  return _mm_movelh_ps(_mm_cvtpd_ps(v.lo), _mm_cvtpd_ps(v.hi));
}
#include "kernels/vector_lanes.inc"
#include "dft/fft32_kernels.inc"
#include "kernels/level_lanes.inc"
}  // namespace levels_sse2

const level_kernels level_kernels_sse2{
    vector_form::sse2,        levels_sse2::lanes, &levels_sse2::unrolled_step,
    &levels_sse2::unrolled_weigh, levels_sse2::lanes, &levels_sse2::table_levels};
}  // namespace tilvar
#endif
