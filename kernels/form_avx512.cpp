// The batched line products of the AVX-512 form: eight doubles per
// instruction, compiled for AVX-512 alone (x86-64 only); they run only where
// the processor and its system have it.
#include "shared/line_batches.hpp"

#if TILVAR_FORM_AVX512
#include <immintrin.h>

#include <cstdint>

#include "kernels/batch_budget.hpp"
#include "shared/numerics.hpp"

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace tilvar {
namespace batch_avx512 {
struct ops {
  using vd = __m512d;
  static constexpr vector_form form = vector_form::avx512;
  static constexpr int width_shift = 3;
  static constexpr int budget = batch_detail::wide_budget;
  // Lanes 0 and 1 (GCC 12's own cast warns about its undefined source).
  static __m128d low(vd v) { return __m128d{v[0], v[1]}; }
  static vd splat(const double* x) { return _mm512_set1_pd(*x); }
  // x[0], x[step], ..., x[(k-1)*step] in lanes 0..k-1 (k <= 8), the other
  // lanes 0; nothing else is read.
  static constexpr bool gathers = true;
  using offsets = __m512i;
  static offsets gather_offsets(std::ptrdiff_t step) {
    return _mm512_set_epi64(7 * step, 6 * step, 5 * step, 4 * step, 3 * step, 2 * step, step, 0);
  }
  static vd gather(const double* x, offsets at, int k) {
    return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), static_cast<__mmask8>((1u << k) - 1), at,
                                    x, 8);
  }
  // Lane j < k (k <= 8): the distance in bytes from matrix[0] to matrix[j];
  // the other lanes 0.
  static offsets distances(const double* const* matrix, int k) {
    alignas(64) long long at[8] = {};
    for (int j = 1; j < k; ++j)
      at[j] = static_cast<long long>(reinterpret_cast<std::intptr_t>(matrix[j]) -
                                     reinterpret_cast<std::intptr_t>(matrix[0]));
    return _mm512_load_si512(at);
  }
  // Lane j < k: the double `at` lane j bytes from `first` (the element at
  // first's place in matrix[j], with distances()); the other lanes 0, and
  // nothing else is read.
  static vd gather_apart(const double* first, offsets at, int k) {
    return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), static_cast<__mmask8>((1u << k) - 1), at,
                                    first, 1);
  }
  static vd load(const double* p) { return _mm512_loadu_pd(p); }
  static vd mul(vd a, vd b) { return _mm512_mul_pd(a, b); }
  static vd add(vd a, vd b) { return _mm512_add_pd(a, b); }
  // The zero-masking forms with every lane selected are the plain
  // conversions; GCC 12's plain ones warn about their undefined source.
  static __m256 narrow(vd v) { return _mm512_maskz_cvtpd_ps(0xFF, v); }
  static vd to_single(vd v) { return _mm512_maskz_cvtps_pd(0xFF, narrow(v)); }
  static void store(float* p, vd v) { _mm256_storeu_ps(p, narrow(v)); }
};
#include "kernels/batch_form.inc"
}  // namespace batch_avx512

const batch_kernels batch_kernels_avx512 = batch_avx512::kernels;
}  // namespace tilvar
#pragma GCC pop_options
#endif
