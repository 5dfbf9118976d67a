// The full-square transform as the white-noise filters call it: batched
// (batched_square.hpp) where the size is a constant, the plain passes of
// full_square.hpp with run-time sizes. The two leave their coefficients and
// values in different places, so each step says where: element (q, p) of a
// square at data[q*row_step + p*column_step].
#pragma once

#include <cstddef>

#include "shared/aggregate.hpp"
#include "shared/batch_scratch.hpp"
#include "shared/batched_square.hpp"
#include "shared/column_aggregate.hpp"
#include "shared/full_square.hpp"

namespace tilvar {

struct square_block {
  float* data;
  int row_step;
  int column_step;

  float& at(int q, int p) const { return data[q * row_step + p * column_step]; }
};

// Forward transforms of `count` (1 or 2) squares with the f x f matrix T =
// dct[f-1]:
// square s's element (q, p) at origins[s][q + rows*p]. The plain passes use
// inter[s] and result[s] (f*f floats each); the batched ones their own
// regions. coeffs[s] tells where square s's coefficients are.
template <class Size, class In>
void transform_squares(Size sz, const batch_blocks& x, const double* const* dct,
                       const In* const* origins, std::size_t rows, int count, float* const* inter,
                       float* const* result, square_block* coeffs) {
  const int f = sz.side();
  if constexpr (takes_batches<Size>()) {
    constexpr int L = batch_stride(2 * Size::h_max() - 1);
    float* out[2] = {x.lanes_b, x.lanes_b + f * L};
    batched_square_forward(sz, x, dct, origins, rows, count, out);
    for (int s = 0; s < count; ++s) coeffs[s] = square_block{out[s], L, 1};
    (void)inter;
    (void)result;
  } else {
    const double* T = dct[f - 1];
    for (int s = 0; s < count; ++s) {
      full_square_forward(sz, T, origins[s], rows, inter[s], result[s]);
      coeffs[s] = square_block{result[s], 1, f};
    }
    (void)x;
  }
}

// The inverse of the first square transform_squares made, its coefficients
// (filtered) where coeffs says; returns where the values are.
template <class Size>
square_block restore_square(Size sz, const batch_blocks& x, const double* const* dct,
                            square_block coeffs, float* inter) {
  if constexpr (takes_batches<Size>()) {
    constexpr int L = batch_stride(2 * Size::h_max() - 1);
    batched_square_inverse(sz, x, dct, coeffs.data, x.lanes_b);
    (void)inter;
    return square_block{x.lanes_b, 1, L};
  } else {
    full_square_inverse(sz, dct[sz.side() - 1], inter, coeffs.data);
    (void)x;
    return square_block{coeffs.data, 1, sz.side()};
  }
}

// add_square_estimate of the values restore_square returned.
template <class Size>
void add_square_estimate(Size sz, const accumulators& acc, std::size_t origin, square_block values,
                         float offset, float w) {
  if constexpr (takes_batches<Size>())
    add_square_by_columns(sz, acc, origin, values.data, values.column_step, offset, w);
  else
    add_square_estimate(sz, acc, origin, values.data, offset, w);
}

}  // namespace tilvar
