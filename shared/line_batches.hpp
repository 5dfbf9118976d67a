// Many independent 1-D products at once: the lines of a shape, its groups, or
// the columns of a square, each one product out = A * in of its own length
// and matrix. One product alone is bound by the latency of its own chains
// (every term waits for the rounding of the one before); several side by side
// keep the processor's conversion units busy.
//
// Each output follows the accumulation rule on its own: its terms in
// increasing order, every product formed in double, the single-precision
// partial sum widened and added in double, the result rounded to single
// precision. A vector holds consecutive outputs of one product, never terms
// of one output, so every form gives the same bits as the one-term-at-a-time
// evaluation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "shared/vector_form.hpp"

#if TILVAR_BATCHES
#include <immintrin.h>
#endif

namespace tilvar {

// Column stride of a matrix held for the batches: the length rounded up to
// eight doubles, so that a column reads as whole vectors of any form. The
// rows beyond the length are zero.
constexpr int batch_stride(int n) { return (n + 7) / 8 * 8; }

// One product of a list: out[e] = sum over c < n of x[c] * A(e, c) for e < n,
// A(e, c) at matrix[e + batch_stride(n)*c], x the job's terms (the list's
// inputs, see run_line_jobs). `out` receives whole vectors: the floats from n
// up to the next multiple of eight are scratch.
struct line_job {
  const double* matrix;
  float* out;
  int n;
};

// How a product's outputs are held: `vectors` whole vectors of the form's
// width W, then a tail of `tail` (0, 1 or 2) outputs beyond a multiple of W,
// which cost less apart than in one more wide vector: in a two-double
// register of the product's own, or, where the form gathers, in vectors
// across the batch (output W*vectors + t of job k in lane k of tail row t).
// Only products of equal length share a tail: with gathers, the classes
// below that have tails are single lengths. Lengths up to 37 (h_max 19).
struct job_class {
  int vectors;
  int tail;
};

constexpr job_class class_of_length(int n, int width_shift) {
  const int w = 1 << width_shift;
  const int whole = n >> width_shift, rest = n & (w - 1);
  if (rest == 0) return job_class{whole, 0};
  if (rest == 1 || (rest == 2 && w > 2)) return job_class{whole, rest};
  return job_class{whole + 1, 0};
}

constexpr int max_length = 37;
constexpr int max_batch = 20;

// Runs jobs[0..k-1], k the batch size the kernel is made for, job j's terms
// at in + j*step.
using batch_kernel = void (*)(const line_job*, const double* in, std::ptrdiff_t step);

// The kernels for products of one class: entry k runs k of them side by side,
// k = 1..most.
struct batch_row {
  int most;
  std::array<batch_kernel, max_batch + 1> run;
};

// The kernels of one form: class_of[n] is the row of products of length n.
struct batch_kernels {
  vector_form form;
  std::array<std::uint8_t, max_length + 1> class_of;
  std::array<batch_row, max_length + 1> rows;
};

#if TILVAR_BATCHES
namespace batch_detail {

// How many products of `vectors` vectors run side by side: enough
// independent chains to cover a rounding's latency, few enough for the
// registers (`budget` sums).
constexpr int jobs_for(int vectors, int budget) {
  return vectors <= 0 || vectors >= budget ? 1 : budget / vectors;
}

// The same for a class: with gathers, K products take K*vectors sums and
// one per tail output (one tail vector for the first 8), and a ninth its own
// tail register (17 lines of 17 then run as 9 and 8 rather than 8, 8 and a
// lone product, which waits on its own chain of roundings); otherwise each
// tail is a sum of its own product.
constexpr int jobs_for(job_class c, bool gathers, int budget) {
  if (!gathers || c.tail == 0) return jobs_for(c.vectors + (c.tail > 0 ? 1 : 0), budget);
  int k = 1;
  while (k < 9 && (k + 1) * c.vectors + c.tail + (k + 1 > 8 ? 1 : 0) <= budget) ++k;
  return k;
}

// Sixteen vector registers (eight in 32-bit code) beside the inputs, or
// thirty-two for AVX-512.
#if defined(__x86_64__)
constexpr int narrow_budget = 10;
#else
constexpr int narrow_budget = 5;
#endif
constexpr int wide_budget = 20;

}  // namespace batch_detail

// Each form's kernels are the same source (batch_form.inc) compiled with the
// form's instructions enabled; `ops` names the form's vector operations.
namespace batch_sse2 {
struct ops {
  using vd = __m128d;
  static constexpr vector_form form = vector_form::sse2;
  // Tails are held per product in this form: no gathers.
  static constexpr bool gathers = false;
  using offsets = int;
  static offsets gather_offsets(std::ptrdiff_t) { return 0; }
  static vd gather(const double*, offsets, int);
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
#include "shared/batch_form.inc"
}  // namespace batch_sse2

#if TILVAR_FORM_AVX
#pragma GCC push_options
#pragma GCC target("avx")
namespace batch_avx {
struct ops {
  using vd = __m256d;
  static constexpr vector_form form = vector_form::avx;
  // Tails are held per product in this form: no gathers.
  static constexpr bool gathers = false;
  using offsets = int;
  static offsets gather_offsets(std::ptrdiff_t) { return 0; }
  static vd gather(const double*, offsets, int);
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
#include "shared/batch_form.inc"
}  // namespace batch_avx
#pragma GCC pop_options
#endif

#if TILVAR_FORM_AVX512
#pragma GCC push_options
#pragma GCC target("avx512f")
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
  static vd load(const double* p) { return _mm512_loadu_pd(p); }
  static vd mul(vd a, vd b) { return _mm512_mul_pd(a, b); }
  static vd add(vd a, vd b) { return _mm512_add_pd(a, b); }
  // The zero-masking forms with every lane selected are the plain
  // conversions; GCC 12's plain ones warn about their undefined source.
  static __m256 narrow(vd v) { return _mm512_maskz_cvtpd_ps(0xFF, v); }
  static vd to_single(vd v) { return _mm512_maskz_cvtps_pd(0xFF, narrow(v)); }
  static void store(float* p, vd v) { _mm256_storeu_ps(p, narrow(v)); }
};
#include "shared/batch_form.inc"
}  // namespace batch_avx512
#pragma GCC pop_options
#endif

// The kernels of `form`; a form this build lacks gives SSE2's.
inline const batch_kernels& batch_kernels_of(vector_form form) {
#if TILVAR_FORM_AVX512
  if (form == vector_form::avx512) return batch_avx512::kernels;
#endif
#if TILVAR_FORM_AVX
  if (form == vector_form::avx) return batch_avx::kernels;
#endif
  (void)form;
  return batch_sse2::kernels;
}

// Runs every product of the list, job j's terms at in + j*step (rows of a
// block, or columns of an image), in batches of consecutive products of the
// same class: neighbouring lines of a shape, and its groups in order, mostly
// have lengths close to each other.
inline void run_line_jobs(const batch_kernels& kernels, const double* in, std::ptrdiff_t step,
                          const line_job* jobs, int count) {
  for (int i = 0; i < count;) {
    const int c = kernels.class_of[jobs[i].n];
    const batch_row& row = kernels.rows[c];
    int end = i + 1;
    while (end < count && end - i < row.most && kernels.class_of[jobs[end].n] == c) ++end;
    row.run[end - i](jobs + i, in + step * i, step);
    i = end;
  }
}
#endif  // TILVAR_BATCHES

}  // namespace tilvar
