// The batched line products of the AVX form: four doubles per instruction,
// compiled for AVX alone; they run only where the processor and its system
// have AVX.
#include "shared/line_batches.hpp"

#if TILVAR_FORM_AVX
#include <immintrin.h>

#include "kernels/batch_budget.hpp"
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
}  // namespace tilvar
#pragma GCC pop_options
#endif
