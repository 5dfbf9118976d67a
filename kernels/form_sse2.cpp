// The batched line products of the SSE2 form: two doubles per instruction.
// Every x86-64 processor has it, and every 32-bit build requires it.
#include "shared/line_batches.hpp"

#if TILVAR_BATCHES
#include <immintrin.h>

#include "kernels/batch_budget.hpp"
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
}  // namespace tilvar
#endif
