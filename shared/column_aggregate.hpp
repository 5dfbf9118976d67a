// aggregate_estimate and add_square_estimate for the size-specialised
// routines: the same additions into the accumulators, four pixels of a
// window column at a time. A pixel that the step leaves alone keeps its
// accumulators by a selection, not by adding a zero, so every accumulator
// ends with the bits of the one-pixel-at-a-time code; the pixels below the
// last multiple of four in a column take that code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shared/vector_form.hpp"

#include "shared/aggregate.hpp"
#include "shared/numerics.hpp"
#include "shared/shape.hpp"
#include "shared/sizes.hpp"

#if TILVAR_BATCHES
#include <emmintrin.h>
#endif

namespace tilvar {

#if TILVAR_BATCHES
namespace column_detail {

// Four pixels' accumulators; doubles in two halves.
struct four {
  __m128d estimate_low, estimate_high;
  __m128 weight;
  __m128i count;  // the low four 16-bit lanes
};

inline four load_four(const accumulators& acc, std::size_t e) {
  return four{_mm_loadu_pd(acc.estimate + e), _mm_loadu_pd(acc.estimate + e + 2),
              _mm_loadu_ps(acc.weight_sum + e),
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(acc.coverage_count + e))};
}

inline void store_four(const accumulators& acc, std::size_t e, const four& x) {
  _mm_storeu_pd(acc.estimate + e, x.estimate_low);
  _mm_storeu_pd(acc.estimate + e + 2, x.estimate_high);
  _mm_storeu_ps(acc.weight_sum + e, x.weight);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(acc.coverage_count + e), x.count);
}

inline __m128d pick(__m128d mask, __m128d yes, __m128d no) {
  return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
inline __m128 pick(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// Lanes 0, 1 and 2, 3 of four single-precision values, widened.
inline __m128d low_half(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128d high_half(__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }

// A mask of four 32-bit lanes as masks of lanes 0, 1 and 2, 3 at 64 bits.
inline __m128d wide_mask_low(__m128 m) {
  const __m128i i = _mm_castps_si128(m);
  return _mm_castsi128_pd(_mm_unpacklo_epi32(i, i));
}
inline __m128d wide_mask_high(__m128 m) {
  const __m128i i = _mm_castps_si128(m);
  return _mm_castsi128_pd(_mm_unpackhi_epi32(i, i));
}

// clip_unit of each lane. min(1, v) keeps v when v is NaN (the instruction
// returns its second operand when the comparison fails), then max(., 0)
// turns NaN, -0 and everything below into +0.
inline __m128 clip_unit4(__m128 v) {
  return _mm_max_ps(_mm_min_ps(_mm_set1_ps(1.0f), v), _mm_setzero_ps());
}

}  // namespace column_detail

// aggregate_estimate(sz, acc, values, t, w, shape_mask, k, l, win).
template <int H>
void aggregate_by_columns(fixed_size<H> sz, const accumulators& acc, const float* values, float t,
                          double w, const std::uint8_t* shape_mask, int k, int l,
                          const clipped_window& win) {
  using namespace column_detail;
  constexpr int f = 2 * H - 1;
  for (int c = win.c0; c <= win.c1; ++c) {
    const int cc = c - l + H - 1;
    const float* column_values = values + f * cc;
    const std::uint8_t* column_mask = shape_mask + f * cc;
    const std::size_t column = acc.rows * static_cast<std::size_t>(c);
    int r = win.r0;
    for (; r + 3 <= win.r1; r += 4) {
      const int rr = r - k + H - 1;
      const std::size_t e = column + static_cast<std::size_t>(r);
      std::int32_t bytes;
      std::memcpy(&bytes, column_mask + rr, 4);
      // All ones in the lanes of shape pixels, at 16, 32 and 64 bits.
      const __m128i zero = _mm_setzero_si128();
      const __m128i out8 = _mm_cmpeq_epi8(_mm_cvtsi32_si128(bytes), zero);
      const __m128i in16 = _mm_xor_si128(_mm_unpacklo_epi8(out8, out8), _mm_set1_epi8(-1));
      const __m128 in32 = _mm_castsi128_ps(_mm_unpacklo_epi16(in16, in16));
      const __m128d in_low = wide_mask_low(in32), in_high = wide_mask_high(in32);
      const four old = load_four(acc, e);
      const __m128 v = clip_unit4(_mm_add_ps(_mm_set1_ps(t), _mm_loadu_ps(column_values + rr)));
      const __m128d wd = _mm_set1_pd(w);
      four now;
      now.estimate_low = pick(in_low, _mm_add_pd(old.estimate_low, _mm_mul_pd(low_half(v), wd)),
                              old.estimate_low);
      now.estimate_high = pick(in_high, _mm_add_pd(old.estimate_high, _mm_mul_pd(high_half(v), wd)),
                               old.estimate_high);
      const __m128 weighed = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(low_half(old.weight), wd)),
                                           _mm_cvtpd_ps(_mm_add_pd(high_half(old.weight), wd)));
      now.weight = pick(in32, weighed, old.weight);
      now.count = _mm_sub_epi16(old.count, in16);
      store_four(acc, e, now);
    }
    for (; r <= win.r1; ++r) {
      const int rr = r - k + H - 1;
      if (column_mask[rr] == 0) continue;
      const std::size_t e = column + static_cast<std::size_t>(r);
      acc.estimate[e] += static_cast<double>(clip_unit(t + column_values[rr])) * w;
      acc.weight_sum[e] = add_rounded(acc.weight_sum[e], w);
      ++acc.coverage_count[e];
    }
  }
  (void)sz;
}

// add_square_estimate(sz, acc, origin, values, offset, w) with the value of
// square element (q, p) at values[q + stride*p].
template <int H>
void add_square_by_columns(fixed_size<H> sz, const accumulators& acc, std::size_t origin,
                           const float* values, int stride, float offset, float w) {
  using namespace column_detail;
  constexpr int f = 2 * H - 1;
  for (int p = 0; p < f; ++p) {
    const float* column_values = values + stride * p;
    const std::size_t column = origin + acc.rows * static_cast<std::size_t>(p);
    int q = 0;
    for (; q + 4 <= f; q += 4) {
      const std::size_t e = column + static_cast<std::size_t>(q);
      const four old = load_four(acc, e);
      const __m128 v = _mm_add_ps(_mm_set1_ps(offset), _mm_loadu_ps(column_values + q));
      const __m128 above_one = _mm_cmpgt_ps(v, _mm_set1_ps(1.0f));
      const __m128 positive = _mm_cmpgt_ps(v, _mm_setzero_ps());
      // v > 1 adds w, 0 < v <= 1 adds single(v*w), anything else nothing.
      const __m128 part = _mm_mul_ps(v, _mm_set1_ps(w));
      const __m128 step = pick(above_one, _mm_set1_ps(w), part);
      const __m128d step_low = low_half(step), step_high = high_half(step);
      const __m128d positive_low = wide_mask_low(positive), positive_high = wide_mask_high(positive);
      four now;
      now.estimate_low = pick(positive_low, _mm_add_pd(old.estimate_low, step_low), old.estimate_low);
      now.estimate_high =
          pick(positive_high, _mm_add_pd(old.estimate_high, step_high), old.estimate_high);
      now.weight = _mm_add_ps(old.weight, _mm_set1_ps(w));
      now.count = _mm_add_epi16(old.count, _mm_set1_epi16(1));
      store_four(acc, e, now);
    }
    for (; q < f; ++q) {
      const std::size_t e = column + static_cast<std::size_t>(q);
      const float v = offset + column_values[q];
      if (v > 1.0f) {
        acc.estimate[e] += static_cast<double>(w);
      } else if (v > 0.0f) {
        acc.estimate[e] += static_cast<double>(v * w);
      }
      acc.weight_sum[e] = acc.weight_sum[e] + w;
      ++acc.coverage_count[e];
    }
  }
  (void)sz;
}
#endif

}  // namespace tilvar
