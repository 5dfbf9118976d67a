// The separable 2-D transform of a whole f x f square with the f x f matrix T
// (T(a, b) at a + f*b, rows the basis vectors): forward T*X*T', inverse
// T'*Y*T. Both blocks are in window layout (square element (q, p) at q + f*p).
// Every output follows the accumulation rule, terms in increasing order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/aggregate.hpp"
#include "shared/line_product.hpp"
#include "shared/numerics.hpp"

namespace tilvar {

// Whether all eight direction lengths equal h_max.
inline bool all_lengths_max(const std::int32_t h[8], int h_max) {
  for (int p = 0; p < 8; ++p)
    if (h[p] != h_max) return false;
  return true;
}

// Whether the f x f square centred on (k, l) lies inside the image.
inline bool square_inside(int k, int l, int h_max, int rows, int cols) {
  return k >= h_max - 1 && k <= rows - h_max && l >= h_max - 1 && l <= cols - h_max;
}

// The one test of the white-noise modules that sends a pixel to its full
// square: all eight lengths h_max, and the square inside the image. At the
// border such a pixel takes the adaptive path, whose window is clipped to the
// image; the square itself would reach outside it.
inline bool takes_full_square(const std::int32_t h[8], int h_max, int k, int l, int rows,
                              int cols) {
  return all_lengths_max(h, h_max) && square_inside(k, l, h_max, rows, cols);
}

// Image index of element (0, 0) of the full square of pixel (k, l), the
// image having `rows` rows.
template <class Size>
std::size_t square_origin(Size sz, std::size_t rows, int k, int l) {
  const int h = sz.h_max();
  return static_cast<std::size_t>(k - h + 1) + rows * static_cast<std::size_t>(l - h + 1);
}

// Forward: element (q, p) of the square at origin[q + rows*p]. The square
// is either read in place from an image, as doubles that enter the products
// unrounded, or a single-precision square that already sits in `result`
// (rows = f), which the columns pass reads before the rows pass overwrites it.
template <class Size, class In>
void full_square_forward(Size sz, const double* T, const In* origin, std::size_t rows,
                         float* inter, float* result) {
  const int f = sz.side();
  square_columns<false>(T, f, origin, rows, inter);
  square_rows<false>(T, f, inter, result);
}

// Inverse, in place in `result`: rows first (Y*T), then columns (T'*(Y*T)).
template <class Size>
void full_square_inverse(Size sz, const double* T, float* inter, float* result) {
  const int f = sz.side();
  square_rows<true>(T, f, result, inter);
  square_columns<true>(T, f, inter, static_cast<std::size_t>(f), result);
}

// Adds a transformed square's restored values, each v = offset + values[q + f*p]
// in single precision, with the single-precision weight w into the f*f
// pixels of the square whose element (0, 0) is image element `origin`.
// Clipped by branches, the product in single precision: v > 1 adds w, v > 0
// adds v*w, anything else (v <= 0, NaN) adds nothing; weight_sum grows by w
// and the coverage by 1 at every pixel.
template <class Size>
void add_square_estimate(Size sz, const accumulators& acc, std::size_t origin,
                         const float* values, float offset, float w) {
  const int f = sz.side();
  const double wd = static_cast<double>(w);
  for (int p = 0; p < f; ++p) {
    const std::size_t column = origin + acc.rows * static_cast<std::size_t>(p);
    for (int q = 0; q < f; ++q) {
      const float v = offset + values[q + f * p];
      if (v > 1.0f) {
        acc.estimate[column + q] += wd;
      } else if (v > 0.0f) {
        acc.estimate[column + q] += static_cast<double>(v * w);
      }
      acc.weight_sum[column + q] = acc.weight_sum[column + q] + w;
      ++acc.coverage_count[column + q];
    }
  }
}

}  // namespace tilvar
