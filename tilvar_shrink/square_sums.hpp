// The two sums of tilvar_shrink's full squares (of the noisy and of the
// pilot samples, each a single-precision running sum of the double samples,
// column by column), four squares at a time. Every sum is a chain of g
// dependent roundings; the squares of the next pixels of a row that take the
// full-square path are summed beside the current one, in the other lanes of
// the same instructions, and kept for their turn. Each lane makes the same
// roundings in the same order as the one-square loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/full_square.hpp"
#include "shared/shape.hpp"
#include "shared/vector_form.hpp"

#if TILVAR_BATCHES
#include <emmintrin.h>
#endif

namespace tilvar {

// Sums made ahead, by square origin (image index of element (0, 0)); a
// region of the call's scratch block, empty (count 0) before the first pixel.
struct square_sums {
  std::size_t origin[4];
  float noisy[4];
  float pilot[4];
  int count;
};

#if TILVAR_BATCHES
namespace square_sums_detail {

inline __m128d to_single(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

// Sums of the count (1..4) f x f squares at origins[0..count-1], element
// (q, p) at origin + q + M*p, into `ahead`.
template <int F>
void sum_squares(const double* noisy, const double* pilot, std::size_t M,
                 const std::size_t* origins, int count, square_sums& ahead) {
  std::size_t o[4];
  for (int j = 0; j < 4; ++j) o[j] = origins[j < count ? j : 0];  // spare lanes repeat square 0
  __m128d n01 = _mm_setzero_pd(), n23 = _mm_setzero_pd();
  __m128d p01 = _mm_setzero_pd(), p23 = _mm_setzero_pd();
  for (int p = 0; p < F; ++p) {
    const std::size_t column = M * static_cast<std::size_t>(p);
    for (int q = 0; q < F; ++q) {
      const std::size_t at = column + static_cast<std::size_t>(q);
      n01 = to_single(_mm_add_pd(n01, _mm_set_pd(noisy[o[1] + at], noisy[o[0] + at])));
      n23 = to_single(_mm_add_pd(n23, _mm_set_pd(noisy[o[3] + at], noisy[o[2] + at])));
      p01 = to_single(_mm_add_pd(p01, _mm_set_pd(pilot[o[1] + at], pilot[o[0] + at])));
      p23 = to_single(_mm_add_pd(p23, _mm_set_pd(pilot[o[3] + at], pilot[o[2] + at])));
    }
  }
  double n[4], s[4];
  _mm_storeu_pd(n, n01);
  _mm_storeu_pd(n + 2, n23);
  _mm_storeu_pd(s, p01);
  _mm_storeu_pd(s + 2, p23);
  for (int j = 0; j < count; ++j) {
    ahead.origin[j] = origins[j];
    ahead.noisy[j] = static_cast<float>(n[j]);
    ahead.pilot[j] = static_cast<float>(s[j]);
  }
  ahead.count = count;
}

}  // namespace square_sums_detail

// The sums of the full square of pixel (k, l) at `origin`: kept from an
// earlier pixel's turn, or made now with those of the next pixels of row k
// (up to three) that take the full-square path.
template <int H>
void full_square_sums(fixed_size<H> sz, const double* noisy, const double* pilot, int rows,
                      int cols, const std::uint8_t* scale_indices,
                      const std::int32_t* scale_values, int k, int l, std::size_t origin,
                      square_sums& ahead, float& noisy_sum, float& pilot_sum) {
  for (int j = 0; j < ahead.count; ++j)
    if (ahead.origin[j] == origin) {
      noisy_sum = ahead.noisy[j];
      pilot_sum = ahead.pilot[j];
      return;
    }
  const std::size_t M = static_cast<std::size_t>(rows);
  const std::size_t P = M * static_cast<std::size_t>(cols);
  std::size_t origins[4] = {origin};
  int count = 1;
  for (int next = l + 1; next < cols && next <= l + 3; ++next) {
    std::int32_t h[8];
    direction_lengths(h, scale_indices, P, static_cast<std::size_t>(k) + M * static_cast<std::size_t>(next),
                      scale_values);
    if (takes_full_square(h, H, k, next, rows, cols)) origins[count++] = origin + M * static_cast<std::size_t>(next - l);
  }
  square_sums_detail::sum_squares<2 * H - 1>(noisy, pilot, M, origins, count, ahead);
  noisy_sum = ahead.noisy[0];
  pilot_sum = ahead.pilot[0];
  (void)sz;
}
#endif  // TILVAR_BATCHES

}  // namespace tilvar
