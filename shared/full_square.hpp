// The separable 2-D transform of a whole f x f square with the f x f matrix T
// (T(a, b) at a + f*b, rows the basis vectors): forward T*X*T', inverse
// T'*Y*T. Both blocks are in window layout (square element (q, p) at q + f*p).
// Every output follows the accumulation rule, terms in increasing order.
#pragma once

#include <cstddef>

#include "shared/line_product.hpp"
#include "shared/numerics.hpp"

namespace tilvar {

namespace detail {

// Rows of a pass: out[r + f*j] = sum_c M(j, c) * in[r + f*c] for every row r
// and every j, M = T (forward) or T' (inverse).
template <bool Transposed, class Size>
void square_rows(Size sz, const double* T, const float* in, float* out) {
  const int f = sz.side();
  for (int j = 0; j < f; ++j) line_kernels<Size>::template combine<Transposed>(T, f, j, in, out + f * j);
}

}  // namespace detail

// Forward: element (q, p) of the square at origin[q + rows*p]. The square
// is either read in place from an image, as doubles that enter the products
// unrounded, or a single-precision square that already sits in `result`
// (rows = f), which the columns pass reads before the rows pass overwrites it.
template <class Size, class In>
void full_square_forward(Size sz, const double* T, const In* origin, std::size_t rows,
                         float* inter, float* result) {
  const int f = sz.side();
  for (int p = 0; p < f; ++p)
    line_kernels<Size>::template product<false>(T, f, origin + rows * p, inter + f * p);
  detail::square_rows<false>(sz, T, inter, result);
}

// Inverse, in place in `result`: rows first (Y*T), then columns (T'*(Y*T)).
template <class Size>
void full_square_inverse(Size sz, const double* T, float* inter, float* result) {
  const int f = sz.side();
  detail::square_rows<true>(sz, T, result, inter);
  for (int p = 0; p < f; ++p)
    line_kernels<Size>::template product<true>(T, f, inter + f * p, result + f * p);
}

}  // namespace tilvar
