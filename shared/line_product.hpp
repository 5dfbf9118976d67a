// The 1-D products of the transform passes: out = M * in for one line, group
// or square column, M being an n x n matrix T (T(e, c) at e + n*c, rows the
// basis vectors) or its transpose. Every output follows the accumulation
// rule, its terms in increasing order; the loops run over the terms outside
// and the outputs inside, which keeps each output's own order of terms.
#pragma once

#include <array>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TILVAR_SSE2 1
#else
#define TILVAR_SSE2 0
#endif

#include "shared/numerics.hpp"
#include "shared/sizes.hpp"

namespace tilvar {

namespace detail {

// The run-time length form.
template <bool Transposed, class In>
inline void line_product(const double* T, int n, const In* in, float* out) {
  const In x0 = in[0];
  for (int e = 0; e < n; ++e) out[e] = accumulate_first(x0, Transposed ? T[n * e] : T[e]);
  for (int c = 1; c < n; ++c) {
    const In x = in[c];
    for (int e = 0; e < n; ++e)
      out[e] = accumulate(out[e], x, Transposed ? T[c + n * e] : T[e + n * c]);
  }
}

// out[r] = sum over c < n of in[r + n*c] * M(j, c) for r < n: row j of M
// applied to the columns of an n x n block, M = T or, transposed, T'.
template <bool Transposed>
inline void row_combination(const double* T, int n, int j, const float* in, float* out) {
  const double m0 = Transposed ? T[n * j] : T[j];
  for (int r = 0; r < n; ++r) out[r] = accumulate_first(in[r], m0);
  for (int c = 1; c < n; ++c) {
    const double m = Transposed ? T[c + n * j] : T[j + n * c];
    const float* column = in + n * c;
    for (int r = 0; r < n; ++r) out[r] = accumulate(out[r], column[r], m);
  }
}

// The same with the length a constant. The partial sums stay in registers
// for the whole product, two outputs to a register: each pair is held in
// double, always holding single-precision values, and every term is added in
// double and rounded to single precision (cvtpd2ps, then widened back), which
// is the accumulation rule. Same terms in the same order, so the same bits.
// An odd length leaves the upper lane of the last pair at zero.
#if TILVAR_SSE2
namespace sse2 {

inline __m128d to_single(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

// Stores pair e of acc at out[2e] and, unless it is the odd last one, out[2e + 1].
template <int N>
inline void store_pairs(const __m128d* acc, float* out) {
  for (int e = 0; e < (N + 1) / 2; ++e) {
    const __m128 single = _mm_cvtpd_ps(acc[e]);
    out[2 * e] = _mm_cvtss_f32(single);
    if (2 * e + 1 < N) out[2 * e + 1] = _mm_cvtss_f32(_mm_shuffle_ps(single, single, 1));
  }
}

}  // namespace sse2
#endif

template <int N, bool Transposed, class In>
void line_product_fixed(const double* T, const In* in, float* out) {
#if TILVAR_SSE2
  constexpr int pairs = (N + 1) / 2;
  // Matrix elements of outputs e and e + 1 for term c.
  auto pair_of = [T](int e, int c) {
    if (e + 1 == N) return Transposed ? _mm_set_sd(T[c + N * e]) : _mm_load_sd(T + e + N * c);
    return Transposed ? _mm_set_pd(T[c + N * (e + 1)], T[c + N * e]) : _mm_loadu_pd(T + e + N * c);
  };
  __m128d acc[pairs];
  const __m128d x0 = _mm_set1_pd(static_cast<double>(in[0]));
  for (int e = 0; e < pairs; ++e) acc[e] = sse2::to_single(_mm_mul_pd(x0, pair_of(2 * e, 0)));
  for (int c = 1; c < N; ++c) {
    const __m128d x = _mm_set1_pd(static_cast<double>(in[c]));
    for (int e = 0; e < pairs; ++e)
      acc[e] = sse2::to_single(_mm_add_pd(_mm_mul_pd(x, pair_of(2 * e, c)), acc[e]));
  }
  sse2::store_pairs<N>(acc, out);
#else
  line_product<Transposed>(T, N, in, out);
#endif
}

template <int N, bool Transposed>
void row_combination_fixed(const double* T, int j, const float* in, float* out) {
#if TILVAR_SSE2
  constexpr int pairs = (N + 1) / 2;
  // Rows r and r + 1 of column c, widened.
  auto pair_of = [in](int r, int c) {
    const float* at = in + r + N * c;
    if (r + 1 == N) return _mm_cvtps_pd(_mm_load_ss(at));
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
  };
  __m128d acc[pairs];
  const __m128d m0 = _mm_set1_pd(Transposed ? T[N * j] : T[j]);
  for (int r = 0; r < pairs; ++r) acc[r] = sse2::to_single(_mm_mul_pd(pair_of(2 * r, 0), m0));
  for (int c = 1; c < N; ++c) {
    const __m128d m = _mm_set1_pd(Transposed ? T[c + N * j] : T[j + N * c]);
    for (int r = 0; r < pairs; ++r)
      acc[r] = sse2::to_single(_mm_add_pd(_mm_mul_pd(pair_of(2 * r, c), m), acc[r]));
  }
  sse2::store_pairs<N>(acc, out);
#else
  row_combination<Transposed>(T, N, j, in, out);
#endif
}

}  // namespace detail

// Lines and groups have run-time lengths. A size with a constant support
// side f has a kernel for every length 1..f, picked by the length; the rows
// of a whole square always have length f.
template <class Size>
struct line_kernels {
  template <bool Transposed, class In>
  static void product(const double* T, int n, const In* in, float* out) {
    detail::line_product<Transposed>(T, n, in, out);
  }
  template <bool Transposed>
  static void combine(const double* T, int n, int j, const float* in, float* out) {
    detail::row_combination<Transposed>(T, n, j, in, out);
  }
};

template <int H>
struct line_kernels<fixed_size<H>> {
  template <class In>
  using kernel = void (*)(const double*, const In*, float*);

  template <bool Transposed, class In, int... N>
  static constexpr std::array<kernel<In>, sizeof...(N)> table(std::integer_sequence<int, N...>) {
    return {&detail::line_product_fixed<N + 1, Transposed, In>...};
  }

  template <bool Transposed, class In>
  static void product(const double* T, int n, const In* in, float* out) {
    static constexpr std::array<kernel<In>, 2 * H - 1> kernels =
        table<Transposed, In>(std::make_integer_sequence<int, 2 * H - 1>{});
    kernels[n - 1](T, in, out);
  }

  // Only whole squares use this: n is always the support side.
  template <bool Transposed>
  static void combine(const double* T, int, int j, const float* in, float* out) {
    detail::row_combination_fixed<2 * H - 1, Transposed>(T, j, in, out);
  }
};

}  // namespace tilvar
