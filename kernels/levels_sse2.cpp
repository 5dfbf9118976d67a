// The noise-level kernels of the SSE2 form (kernels/level_lanes.hpp), in a
// source of their own so that they compile beside the form's batched
// products (form_sse2.cpp).
#include "shared/vector_form.hpp"

#if TILVAR_BATCHES
#include <immintrin.h>

#include "kernels/level_lanes.hpp"
#include "dft/fft32.hpp"
#include "shared/numerics.hpp"

namespace tilvar {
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
