// build_shape for the size-specialised routines: the same shape, packing,
// tables and sums as shape.hpp, built from whole window columns. The eight
// sector masks are united sixteen bytes at a time, and the packing runs
// without a branch per pixel: every window pixel writes its sample to the
// next free place of its line, and only a shape pixel advances it. Along the
// way it records where each packed sample sits in the window (for the
// scatter of the inverse) and forms the sums in scan order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "shared/batch_scratch.hpp"
#include "shared/shape.hpp"
#include "shared/sizes.hpp"

#if TILVAR_BATCHES
#include <emmintrin.h>
#endif

namespace tilvar {

#if TILVAR_BATCHES
namespace window_detail {

// The OR of the eight masks over all g bytes of their cells, sixteen at a
// time; the last sixteen overlap the ones before them, so no read leaves a
// cell (cells under sixteen bytes go byte by byte). Bytes outside the
// clipped window are cleared afterwards.
template <int G>
void unite_masks(const std::uint8_t* const sectors[8], std::uint8_t* out) {
  if constexpr (G < 16) {
    for (int at = 0; at < G; ++at) {
      std::uint8_t v = sectors[0][at];
      for (int s = 1; s < 8; ++s) v = static_cast<std::uint8_t>(v | sectors[s][at]);
      out[at] = v;
    }
  } else {
    auto chunk = [&](int at) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sectors[0] + at));
      for (int s = 1; s < 8; ++s)
        v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sectors[s] + at)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
    };
    for (int at = 0; at + 16 <= G; at += 16) chunk(at);
    if (G % 16 != 0) chunk(G - 16);
  }
}

// Every nonzero byte becomes 255 (the white-noise modules' mask value).
template <int G>
void mark_inside(std::uint8_t* mask) {
  if constexpr (G < 16) {
    for (int at = 0; at < G; ++at) mask[at] = mask[at] != 0 ? 255 : 0;
  } else {
    auto chunk = [&](int at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + at));
      const __m128i outside = _mm_cmpeq_epi8(v, _mm_setzero_si128());
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + at),
                       _mm_andnot_si128(outside, _mm_set1_epi8(-1)));
    };
    for (int at = 0; at + 16 <= G; at += 16) chunk(at);
    if (G % 16 != 0) chunk(G - 16);
  }
}

// Clears the window rows and columns outside rows rr0..rr1, columns cc0..cc1.
template <int F>
void clear_outside(std::uint8_t* mask, int rr0, int rr1, int cc0, int cc1) {
  for (int cc = 0; cc < F; ++cc) {
    std::uint8_t* column = mask + F * cc;
    const bool kept = cc >= cc0 && cc <= cc1;
    for (int rr = 0; rr < F; ++rr)
      if (!kept || rr < rr0 || rr > rr1) column[rr] = 0;
  }
}

// The packing scan over the clipped window, columns outer, rows inner. Line
// j is window column j (Columns) or window row j. Returns the shape size.
// The sums are formed in the scan, in its order. EveryPixel (plain sums of
// one image): each pixel outside the shape adds +0, which changes no sum (a
// sum that starts at +0 is never -0), so the loop has no branch. Otherwise
// (each term a chain of two roundings, or two images) only the shape's
// pixels add, so that the chains are as short as the shape, and they run
// while the scan packs the next pixels.
template <int H, bool Columns, bool EveryPixel>
int pack_window(const shape_blocks& b, const batch_blocks& x, const double* image,
                const second_image* second, std::size_t M, int k, int l,
                const clipped_window& win, shape_rules rules, float& sum, float& second_sum) {
  constexpr int f = 2 * H - 1;
  std::int32_t* length = b.line_lengths;
  float* second_a = second != nullptr ? second->work_a : nullptr;
  auto add = [&](float total, double v) {
    return rules.widened_sums ? add_rounded(total, v) : total + static_cast<float>(v);
  };
  int m = 0;
  float total = 0.0f, second_total = 0.0f;
  for (int c = win.c0; c <= win.c1; ++c) {
    const int cc = c - l + H - 1;
    const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(M) * c;
    const std::uint8_t* inside = b.shape_mask + f * cc;
    int n = 0;  // the column's line, when lines are columns
    for (int r = win.r0; r <= win.r1; ++r) {
      const int rr = r - k + H - 1;
      const int in = inside[rr] != 0;
      const int slot = Columns ? f * cc + n : f * rr + length[rr];
      const std::ptrdiff_t e = column + r;
      const float v = static_cast<float>(image[e]);
      b.work_a[slot] = v;
      if (second_a != nullptr) second_a[slot] = static_cast<float>(second->samples[e]);
      x.window_slot[slot] = static_cast<std::int16_t>(rr + f * cc);
      if (EveryPixel) {
        total = total + (in ? v : 0.0f);
      } else if (in) {
        total = add(total, image[e]);
        if (second != nullptr) second_total = add(second_total, second->samples[e]);
      }
      m += in;
      if (Columns)
        n += in;
      else
        length[rr] += in;
    }
    if (Columns) length[cc] = n;
  }
  sum = total;
  second_sum = second_total;
  return m;
}

}  // namespace window_detail

// build_shape(sz, b, sectors, image, rows, cols, k, l, columns_first, rules,
// second) for a constant size, with the same results in the blocks and the
// same description; x.window_slot describes the shape too.
template <int H>
shape_info build_shape_by_columns(fixed_size<H> sz, const shape_blocks& b, const batch_blocks& x,
                                  const std::uint8_t* const sectors[8], const double* image,
                                  int rows, int cols, int k, int l, bool columns_first,
                                  shape_rules rules, const second_image* second = nullptr) {
  using namespace window_detail;
  constexpr int f = 2 * H - 1;
  constexpr int g = f * f;
  const clipped_window win = clip_window(k, l, H, rows, cols);

  unite_masks<g>(sectors, b.shape_mask);
  // The scan and the aggregation stay inside the clipped window, but other
  // readers take the mask whole (the mean term's noise level reads all g
  // bytes, a line walk a whole window row or column): every byte outside the
  // window must be 0, as the plain builder leaves it, on all four sides.
  const int rr0 = win.r0 - k + H - 1, rr1 = win.r1 - k + H - 1;
  const int cc0 = win.c0 - l + H - 1, cc1 = win.c1 - l + H - 1;
  if (rr0 > 0 || rr1 < f - 1 || cc0 > 0 || cc1 < f - 1) clear_outside<f>(b.shape_mask, rr0, rr1, cc0, cc1);
  if (!rules.mask_holds_or) mark_inside<g>(b.shape_mask);

  clear_packing(sz, b, second);

  const std::size_t M = static_cast<std::size_t>(rows);
  const bool every_pixel = !rules.widened_sums && second == nullptr;
  float sum = 0.0f, second_sum = 0.0f;
  auto pack = [&](auto columns, auto every) {
    return pack_window<H, decltype(columns)::value, decltype(every)::value>(
        b, x, image, second, M, k, l, win, rules, sum, second_sum);
  };
  using yes = std::true_type;
  using no = std::false_type;
  const int m = every_pixel ? (columns_first ? pack(yes{}, yes{}) : pack(no{}, yes{}))
                            : (columns_first ? pack(yes{}, no{}) : pack(no{}, no{}));

  // The place after each line's last sample may hold a sample of a pixel
  // outside the shape; it is 0 in line layout.
  int D = 0;
  for (int j = 0; j < f; ++j) {
    const int n = b.line_lengths[j];
    D = n > D ? n : D;
    if (n < f) {
      b.work_a[f * j + n] = 0.0f;
      if (second != nullptr) second->work_a[f * j + n] = 0.0f;
    }
  }

  return shape_info{m, D, columns_first, win, sum, second_sum};
}
#endif  // TILVAR_BATCHES

}  // namespace tilvar
