// The 1-D products of the transform passes: out = M * in for one line, group
// or square column, M being an n x n matrix T (T(e, c) at e + n*c, rows the
// basis vectors) or its transpose. Every output follows the accumulation
// rule, its terms in increasing order; the loops run over the terms outside
// and the outputs inside, which keeps each output's own order of terms.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TILVAR_SSE2 1
#else
#define TILVAR_SSE2 0
#endif

// Where the compiler can build a function for AVX on its own, the
// constant-length kernels also come in a four-lane form that runs when the
// processor has AVX: the same IEEE operations on the same terms in the same
// order, so the same bits, with half the conversions between single and
// double precision, which bound these kernels. Not on Windows, where GCC
// assumes a 32-byte stack alignment for spilled AVX registers that the
// system does not give.
#if TILVAR_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(_WIN32)
#include <immintrin.h>
#define TILVAR_AVX 1
#define TILVAR_TARGET_AVX __attribute__((target("avx")))
#else
#define TILVAR_AVX 0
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

#if TILVAR_AVX
namespace avx {

// Whether the processor (and the system, which must save the wider
// registers) runs AVX instructions; asked once.
inline bool available() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return yes;
}

TILVAR_TARGET_AVX inline __m256d to_single(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

// Four doubles a(e), a(e + 1), a(e + 2), a(e + 3), the lanes at or beyond N
// zero; nothing beyond them is read.
template <int N, class At>
TILVAR_TARGET_AVX inline __m256d quad(int e, At a) {
  if (e + 4 <= N) return _mm256_set_pd(a(e + 3), a(e + 2), a(e + 1), a(e));
  if (e + 3 == N) return _mm256_set_pd(0.0, a(e + 2), a(e + 1), a(e));
  if (e + 2 == N) return _mm256_set_pd(0.0, 0.0, a(e + 1), a(e));
  return _mm256_set_pd(0.0, 0.0, 0.0, a(e));
}

// Stores the N outputs held four to a register.
template <int N>
TILVAR_TARGET_AVX inline void store_quads(const __m256d* acc, float* out) {
  for (int q = 0; q < (N + 3) / 4; ++q) {
    const __m128 single = _mm256_cvtpd_ps(acc[q]);
    if (4 * q + 4 <= N) {
      _mm_storeu_ps(out + 4 * q, single);
    } else {
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, single);
      for (int u = 0; u < 4 && 4 * q + u < N; ++u) out[4 * q + u] = lanes[u];
    }
  }
}

// Whether K lines' sums, four to a register, fit the sixteen vector
// registers beside the inputs.
template <int N, int K>
constexpr bool fits_registers() {
  return K * ((N + 3) / 4) <= 10;
}

// K lines of length N at once, with one matrix: line k read at in[k] and
// written at out[k]. The lines share the matrix loads, and their K*quads
// sums are independent chains, enough to keep the conversions busy while
// each chain waits for its last rounding.
template <int N, bool Transposed, int K, class In>
TILVAR_TARGET_AVX void line_products_fixed(const double* T, const In* const* in,
                                           float* const* out) {
  constexpr int quads = (N + 3) / 4;
  __m256d acc[K][quads];
  __m256d x[K];
  for (int k = 0; k < K; ++k) x[k] = _mm256_set1_pd(static_cast<double>(in[k][0]));
  for (int q = 0; q < quads; ++q) {
    const __m256d m = quad<N>(4 * q, [T](int e) { return Transposed ? T[N * e] : T[e]; });
    for (int k = 0; k < K; ++k) acc[k][q] = to_single(_mm256_mul_pd(x[k], m));
  }
  for (int c = 1; c < N; ++c) {
    for (int k = 0; k < K; ++k) x[k] = _mm256_set1_pd(static_cast<double>(in[k][c]));
    for (int q = 0; q < quads; ++q) {
      const __m256d m =
          Transposed ? quad<N>(4 * q, [T, c](int e) { return T[c + N * e]; })
                     : (4 * q + 4 <= N ? _mm256_loadu_pd(T + 4 * q + N * c)
                                       : quad<N>(4 * q, [T, c](int e) { return T[e + N * c]; }));
      for (int k = 0; k < K; ++k)
        acc[k][q] = to_single(_mm256_add_pd(_mm256_mul_pd(x[k], m), acc[k][q]));
    }
  }
  for (int k = 0; k < K; ++k) store_quads<N>(acc[k], out[k]);
}

template <int N, bool Transposed, class In>
TILVAR_TARGET_AVX void line_product_fixed(const double* T, const In* in, float* out) {
  line_products_fixed<N, Transposed, 1>(T, &in, &out);
}

// Two lines of the same length with the same matrix, together while their
// sums fit the registers.
template <int N, bool Transposed>
TILVAR_TARGET_AVX void line_product_pair_fixed(const double* T, const float* in0, float* out0,
                                               const float* in1, float* out1) {
  if constexpr (fits_registers<N, 2>()) {
    const float* in[2] = {in0, in1};
    float* out[2] = {out0, out1};
    line_products_fixed<N, Transposed, 2>(T, in, out);
  } else {
    line_products_fixed<N, Transposed, 1>(T, &in0, &out0);
    line_products_fixed<N, Transposed, 1>(T, &in1, &out1);
  }
}

// Rows r..r+3 of column c of an N x N block, widened.
template <int N>
TILVAR_TARGET_AVX inline __m256d rows_of(const float* in, int r, int c) {
  const float* at = in + r + N * c;
  if (r + 4 <= N) return _mm256_cvtps_pd(_mm_loadu_ps(at));
  return quad<N>(r, [at, r](int e) { return static_cast<double>(at[e - r]); });
}

// Rows j..j+K-1 of M applied to the columns of an N x N block, row j + k
// written at out + N*k; the rows share the widened block.
template <int N, bool Transposed, int K>
TILVAR_TARGET_AVX void row_combinations_fixed(const double* T, int j, const float* in, float* out) {
  constexpr int quads = (N + 3) / 4;
  auto element = [T, j](int k, int c) { return Transposed ? T[c + N * (j + k)] : T[j + k + N * c]; };
  __m256d acc[K][quads];
  __m256d m[K];
  for (int k = 0; k < K; ++k) m[k] = _mm256_set1_pd(element(k, 0));
  for (int q = 0; q < quads; ++q) {
    const __m256d v = rows_of<N>(in, 4 * q, 0);
    for (int k = 0; k < K; ++k) acc[k][q] = to_single(_mm256_mul_pd(v, m[k]));
  }
  for (int c = 1; c < N; ++c) {
    for (int k = 0; k < K; ++k) m[k] = _mm256_set1_pd(element(k, c));
    for (int q = 0; q < quads; ++q) {
      const __m256d v = rows_of<N>(in, 4 * q, c);
      for (int k = 0; k < K; ++k)
        acc[k][q] = to_single(_mm256_add_pd(_mm256_mul_pd(v, m[k]), acc[k][q]));
    }
  }
  for (int k = 0; k < K; ++k) store_quads<N>(acc[k], out + N * k);
}

}  // namespace avx
#endif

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

  // Two lines of length n with the same matrix (the pilot beside the noisy
  // samples).
  template <bool Transposed>
  static void product_pair(const double* T, int n, const float* in0, float* out0,
                           const float* in1, float* out1) {
    product<Transposed>(T, n, in0, out0);
    product<Transposed>(T, n, in1, out1);
  }

  // The two passes of a whole n x n square. Columns: out[e + n*p] = (M *
  // column p)[e], column p read at origin + rows*p. Rows: out[r + n*j] =
  // sum_c M(j, c) * in[r + n*c]. M = T or, transposed, T'.
  template <bool Transposed, class In>
  static void square_columns(const double* T, int n, const In* origin, std::size_t rows,
                             float* out) {
    for (int p = 0; p < n; ++p) product<Transposed>(T, n, origin + rows * p, out + n * p);
  }
  template <bool Transposed>
  static void square_rows(const double* T, int n, const float* in, float* out) {
    for (int j = 0; j < n; ++j) combine<Transposed>(T, n, j, in, out + n * j);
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
#if TILVAR_AVX
    static constexpr std::array<kernel<In>, 2 * H - 1> wide_kernels =
        avx_table<Transposed, In>(std::make_integer_sequence<int, 2 * H - 1>{});
    if (detail::avx::available()) {
      wide_kernels[n - 1](T, in, out);
      return;
    }
#endif
    kernels[n - 1](T, in, out);
  }

  template <bool Transposed>
  static void product_pair(const double* T, int n, const float* in0, float* out0,
                           const float* in1, float* out1) {
#if TILVAR_AVX
    static constexpr std::array<pair_kernel, 2 * H - 1> wide_kernels =
        avx_pair_table<Transposed>(std::make_integer_sequence<int, 2 * H - 1>{});
    if (detail::avx::available()) {
      wide_kernels[n - 1](T, in0, out0, in1, out1);
      return;
    }
#endif
    product<Transposed>(T, n, in0, out0);
    product<Transposed>(T, n, in1, out1);
  }

  // Only whole squares use these: n is always the support side.
  template <bool Transposed>
  static void combine(const double* T, int, int j, const float* in, float* out) {
#if TILVAR_AVX
    if (detail::avx::available()) {
      detail::avx::row_combinations_fixed<side, Transposed, 1>(T, j, in, out);
      return;
    }
#endif
    detail::row_combination_fixed<side, Transposed>(T, j, in, out);
  }

  template <bool Transposed, class In>
  static void square_columns(const double* T, int, const In* origin, std::size_t rows,
                             float* out) {
#if TILVAR_AVX
    if (detail::avx::available()) {
      int p = 0;
      for (; p + lines_at_once <= side; p += lines_at_once) {
        const In* in[lines_at_once];
        float* to[lines_at_once];
        for (int k = 0; k < lines_at_once; ++k) {
          in[k] = origin + rows * static_cast<std::size_t>(p + k);
          to[k] = out + side * (p + k);
        }
        detail::avx::line_products_fixed<side, Transposed, lines_at_once>(T, in, to);
      }
      for (; p < side; ++p)
        detail::avx::line_product_fixed<side, Transposed, In>(T, origin + rows * p, out + side * p);
      return;
    }
#endif
    for (int p = 0; p < side; ++p)
      detail::line_product_fixed<side, Transposed, In>(T, origin + rows * p, out + side * p);
  }

  template <bool Transposed>
  static void square_rows(const double* T, int, const float* in, float* out) {
#if TILVAR_AVX
    if (detail::avx::available()) {
      int j = 0;
      for (; j + lines_at_once <= side; j += lines_at_once)
        detail::avx::row_combinations_fixed<side, Transposed, lines_at_once>(T, j, in, out + side * j);
      for (; j < side; ++j)
        detail::avx::row_combinations_fixed<side, Transposed, 1>(T, j, in, out + side * j);
      return;
    }
#endif
    for (int j = 0; j < side; ++j)
      detail::row_combination_fixed<side, Transposed>(T, j, in, out + side * j);
  }

 private:
  static constexpr int side = 2 * H - 1;
#if TILVAR_AVX
  static constexpr int lines_at_once = detail::avx::fits_registers<side, 2>() ? 2 : 1;

  using pair_kernel = void (*)(const double*, const float*, float*, const float*, float*);

  template <bool Transposed, class In, int... N>
  static constexpr std::array<kernel<In>, sizeof...(N)> avx_table(std::integer_sequence<int, N...>) {
    return {&detail::avx::line_product_fixed<N + 1, Transposed, In>...};
  }
  template <bool Transposed, int... N>
  static constexpr std::array<pair_kernel, sizeof...(N)> avx_pair_table(
      std::integer_sequence<int, N...>) {
    return {&detail::avx::line_product_pair_fixed<N + 1, Transposed>...};
  }
#endif
};

}  // namespace tilvar
