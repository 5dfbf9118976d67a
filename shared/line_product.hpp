// The 1-D products of the transform passes as the run-time-size bodies run
// them: out = M * in for one line, group or square column, M being an n x n
// matrix T (T(e, c) at e + n*c, rows the basis vectors) or its transpose.
// Every output follows the accumulation rule, its terms in increasing order;
// the loops run over the terms outside and the outputs inside, which keeps
// each output's own order of terms. The size-specialised routines run the
// same products through the batched engine (line_batches.hpp) instead.
#pragma once

#include <cstddef>

#include "shared/numerics.hpp"

namespace tilvar {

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

// The two passes of a whole n x n square. Columns: out[e + n*p] = (M *
// column p)[e], column p read at origin + rows*p. Rows: out[r + n*j] =
// sum_c M(j, c) * in[r + n*c]. M = T or, transposed, T'.
template <bool Transposed, class In>
void square_columns(const double* T, int n, const In* origin, std::size_t rows, float* out) {
  for (int p = 0; p < n; ++p) line_product<Transposed>(T, n, origin + rows * p, out + n * p);
}

template <bool Transposed>
void square_rows(const double* T, int n, const float* in, float* out) {
  for (int j = 0; j < n; ++j) row_combination<Transposed>(T, n, j, in, out + n * j);
}

}  // namespace tilvar
