// The separable 2-D transform of a whole f x f square with the f x f matrix T
// (T(a, b) at a + f*b, rows the basis vectors): forward T*X*T', inverse
// T'*Y*T. Both blocks are in window layout (square element (q, p) at q + f*p).
// Every output follows the accumulation rule, terms in increasing order.
#pragma once

#include <cstddef>

#include "shared/numerics.hpp"

namespace tilvar {

namespace detail {

// Columns of the forward: inter[j + f*p] = sum_c T(j, c) * X(c, p), X(c, p) read
// through x(c, p). The loop runs over c outside and j inside: T's column c is
// contiguous.
template <class Size, class Sample>
void square_columns(Size sz, const double* T, Sample x, float* inter) {
  const int f = sz.side();
  for (int p = 0; p < f; ++p) {
    float* out = inter + f * p;
    const auto x0 = x(0, p);
    for (int j = 0; j < f; ++j) out[j] = accumulate_first(x0, T[j]);
    for (int c = 1; c < f; ++c) {
      const auto xc = x(c, p);
      const double* col = T + f * c;
      for (int j = 0; j < f; ++j) out[j] = accumulate(out[j], xc, col[j]);
    }
  }
}

// out[r + f*j] = sum_c M(j, c) * in[r + f*c] for every row r, with M(j, c)
// read as coef(j, c): rows of the forward (M = T) and of the inverse (M = T').
template <class Size, class Coef>
void square_rows(Size sz, Coef coef, const float* in, float* out) {
  const int f = sz.side();
  for (int j = 0; j < f; ++j) {
    float* o = out + f * j;
    const double m0 = coef(j, 0);
    for (int r = 0; r < f; ++r) o[r] = accumulate_first(in[r], m0);
    for (int c = 1; c < f; ++c) {
      const double m = coef(j, c);
      const float* i = in + f * c;
      for (int r = 0; r < f; ++r) o[r] = accumulate(o[r], i[r], m);
    }
  }
}

}  // namespace detail

// Forward of a square of doubles read in place from an image: element (q, p)
// at origin[q + rows*p]. The samples enter the products unrounded.
template <class Size>
void full_square_forward(Size sz, const double* T, const double* origin, std::size_t rows,
                         float* inter, float* result) {
  detail::square_columns(
      sz, T, [&](int c, int p) { return origin[static_cast<std::size_t>(c) + rows * p]; }, inter);
  const int f = sz.side();
  detail::square_rows(sz, [&](int j, int c) { return T[j + f * c]; }, inter, result);
}

// Forward of a single-precision square that already sits in `result`.
template <class Size>
void full_square_forward(Size sz, const double* T, float* inter, float* result) {
  const int f = sz.side();
  detail::square_columns(sz, T, [&](int c, int p) { return result[c + f * p]; }, inter);
  detail::square_rows(sz, [&](int j, int c) { return T[j + f * c]; }, inter, result);
}

// Inverse, in place in `result`: rows first (Y*T), then columns (T'*(Y*T)).
template <class Size>
void full_square_inverse(Size sz, const double* T, float* inter, float* result) {
  const int f = sz.side();
  detail::square_rows(sz, [&](int j, int c) { return T[c + f * j]; }, result, inter);
  for (int p = 0; p < f; ++p) {
    const float* in = inter + f * p;
    float* out = result + f * p;
    const float x0 = in[0];
    for (int j = 0; j < f; ++j) out[j] = accumulate_first(x0, T[f * j]);
    for (int c = 1; c < f; ++c) {
      const float xc = in[c];
      for (int j = 0; j < f; ++j) out[j] = accumulate(out[j], xc, T[c + f * j]);
    }
  }
}

}  // namespace tilvar
