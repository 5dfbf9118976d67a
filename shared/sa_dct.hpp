// The separable shape-adaptive DCT of a packed shape and its inverse.
//
// Block layouts, f = support side:
//   line layout             element i of first-pass line j at f*j + i
//   transposed line layout  coefficient q of line j at j + f*q
//   group layout            element e of second-pass group t at f*t + e
//   window layout           window pixel (rr, cc) at rr + f*cc
//
// dct[n-1] is the n x n matrix T_n, column-major (T_n(a, b) at a + n*b), rows
// the basis vectors. Every output is a sum over increasing term index under
// the accumulation rule; the loops run over the terms outside and the outputs
// inside, which keeps each output's order of terms.
#pragma once

#include <cstdint>

#include "shared/line_product.hpp"
#include "shared/numerics.hpp"
#include "shared/shape.hpp"

namespace tilvar {

// Group of coefficient q of a line of length n, D the longest line.
// Ordinary alignment: q. Proportional alignment: floor(q*D / n).
constexpr int group_index(int q, int n, int D, bool proportional) {
  return proportional ? (q * D) / n : q;
}

// A second pair of blocks transformed in the same loops and with the same
// groups as the first (the pilot beside the noisy samples).
struct second_blocks {
  float* work_a;
  float* work_b;
};

// Walks line j of a shape in window order (window rows of column j when the
// lines are columns, window columns of row j otherwise) and calls
// visit(window_index, k) for its k-th shape pixel, k = 0..n-1. The walk never
// leaves the line: should the mask hold fewer than n pixels there, it stops at
// the line's end. Returns how many pixels it visited.
template <class Size, class Visit>
int walk_line(Size sz, const std::uint8_t* shape_mask, bool columns_first, int j, int n,
              Visit visit) {
  const int f = sz.side();
  const int start = columns_first ? f * j : j;
  const int along = columns_first ? 1 : f;  // step between positions of a line
  int k = 0;
  for (int pos = 0; pos < f && k < n; ++pos) {
    const int w = start + along * pos;
    if (shape_mask[w] != 0) visit(w, k++);
  }
  return k;
}

// From the packed, centred samples in work_a (line layout) to the
// coefficients in work_b (group layout, exactly 0 at every other index).
// Fills group_lengths, which must be zero on entry; work_a is left holding the
// regrouped first-pass coefficients. The line lengths are those build_shape
// left in the blocks, with D = shape.D their maximum.
template <class Size>
void sa_dct_forward(Size sz, const shape_blocks& b, const shape_info& shape,
                    const double* const* dct, bool proportional,
                    const second_blocks* second = nullptr) {
  const int f = sz.side();
  const int g = sz.area();
  const int D = shape.D;
  const std::int32_t* n_of = b.line_lengths;

  // First pass, into the transposed line layout; every index of work_b is
  // written, 0 beyond a line's length. A second image's line goes through
  // the same matrix beside the first.
  float* buffer = b.line_buffer;
  for (int j = 0; j < f; ++j) {
    const int n = n_of[j];
    if (n > 0) {
      line_product<false>(dct[n - 1], n, b.work_a + f * j, buffer);
      for (int q = 0; q < n; ++q) b.work_b[j + f * q] = buffer[q];
      if (second != nullptr) {
        line_product<false>(dct[n - 1], n, second->work_a + f * j, buffer);
        for (int q = 0; q < n; ++q) second->work_b[j + f * q] = buffer[q];
      }
    }
    for (int q = n; q < f; ++q) b.work_b[j + f * q] = 0.0f;
    if (second != nullptr)
      for (int q = n; q < f; ++q) second->work_b[j + f * q] = 0.0f;
  }

  for (int n = 0; n < g; ++n) b.work_a[n] = 0.0f;
  if (second != nullptr)
    for (int n = 0; n < g; ++n) second->work_a[n] = 0.0f;

  // Regrouping: coefficient q of line j goes to the end of its group, lines in
  // increasing order; work_b is all 0 afterwards.
  for (int j = 0; j < f; ++j) {
    const int n = n_of[j];
    for (int q = 0; q < n; ++q) {
      const int t = group_index(q, n, D, proportional);
      const int from = j + f * q;
      const int to = f * t + b.group_lengths[t];
      b.work_a[to] = b.work_b[from];
      b.work_b[from] = 0.0f;
      if (second != nullptr) {
        second->work_a[to] = second->work_b[from];
        second->work_b[from] = 0.0f;
      }
      ++b.group_lengths[t];
    }
  }

  // Second pass over the groups.
  for (int t = 0; t < D; ++t) {
    const int k = b.group_lengths[t];
    line_product<false>(dct[k - 1], k, b.work_a + f * t, b.work_b + f * t);
    if (second != nullptr)
      line_product<false>(dct[k - 1], k, second->work_a + f * t, second->work_b + f * t);
  }
}

// Visits the coefficients of a shape in work_b (group layout) by their block
// index n, in increasing order: every group position, which is every one of
// the shape's m coefficients; or, where a module's earlier argument list
// skips exact zeros, every index of the block whose entry is not exactly 0
// (NaN is visited). Only the group positions can be nonzero after the
// forward, so the two differ only at coefficients that are exactly 0.
template <class Size, class Visit>
void for_each_coefficient(Size sz, const shape_blocks& b, const shape_info& shape,
                          bool skip_zeros, Visit visit) {
  const int f = sz.side();
  if (skip_zeros) {
    const int g = sz.area();
    for (int n = 0; n < g; ++n)
      if (!is_zero(b.work_b[n])) visit(n);
    return;
  }
  for (int t = 0; t < shape.D; ++t)
    for (int e = 0; e < b.group_lengths[t]; ++e) visit(f * t + e);
}

// Steps 1 to 3 of the inverse: from coefficients in group layout (in `coeffs`,
// the role of work_b) to the restored values in work_a, line layout, in the
// order the samples were packed. `coeffs` is left holding the lines in line
// layout. group_cursor must be zero on entry.
template <class Size>
void sa_dct_inverse_lines(Size sz, const shape_blocks& b, const shape_info& shape,
                          const double* const* dct, bool proportional, float* coeffs) {
  const int f = sz.side();
  const int D = shape.D;

  // Transposed second pass.
  for (int t = 0; t < D; ++t) {
    const int k = b.group_lengths[t];
    float* group = coeffs + f * t;
    line_product<true>(dct[k - 1], k, group, b.work_a + f * t);
    for (int e = 0; e < k; ++e) group[e] = 0.0f;
  }

  // Ungrouping, in the order of the forward regrouping.
  for (int j = 0; j < f; ++j) {
    const int n = b.line_lengths[j];
    for (int q = 0; q < n; ++q) {
      const int t = group_index(q, n, D, proportional);
      float& from = b.work_a[f * t + b.group_cursor[t]];
      coeffs[f * j + q] = from;
      from = 0.0f;
      ++b.group_cursor[t];
    }
  }

  // Transposed first pass.
  for (int j = 0; j < f; ++j) {
    const int n = b.line_lengths[j];
    if (n > 0) line_product<true>(dct[n - 1], n, coeffs + f * j, b.work_a + f * j);
  }
}

// Puts the restored values of work_a (line layout) back at their window
// positions in work_b: the k-th shape pixel along line j receives value k.
template <class Size>
void sa_dct_scatter(Size sz, const shape_blocks& b, const shape_info& shape) {
  const int f = sz.side();
  const int g = sz.area();
  for (int n = 0; n < g; ++n) b.work_b[n] = 0.0f;
  for (int j = 0; j < f; ++j) {
    const float* line = b.work_a + f * j;
    walk_line(sz, b.shape_mask, shape.columns_first, j, b.line_lengths[j],
              [&](int w, int k) { b.work_b[w] = line[k]; });
  }
}

// The whole inverse: coefficients in work_b (group layout) to restored values
// in work_b (window layout), 0 outside the shape.
template <class Size>
void sa_dct_inverse(Size sz, const shape_blocks& b, const shape_info& shape,
                    const double* const* dct, bool proportional) {
  sa_dct_inverse_lines(sz, b, shape, dct, proportional, b.work_b);
  sa_dct_scatter(sz, b, shape);
}

}  // namespace tilvar
