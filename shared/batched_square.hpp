// full_square_forward and full_square_inverse for the size-specialised
// routines: the same four passes, each as one batch of f products of length
// f (line_batches.hpp). Every pass reads its products' terms along a line, so
// the rows passes take their inputs across the intermediate columns, and the
// coefficients come out transposed: Y(r, j) at coeffs[L*r + j], L =
// batch_stride(f). Element order is all that changes; every output has the
// terms and roundings of full_square.hpp.
#pragma once

#include <cstddef>
#include <type_traits>

#include "shared/batch_scratch.hpp"
#include "shared/line_batches.hpp"
#include "shared/sizes.hpp"

namespace tilvar {

#if TILVAR_BATCHES
// dct[n-1]: the caller's n x n matrices (the bank copies T_f from them).
//
// Forward of `squares` (1 or 2) squares side by side: element (q, p) of
// square s at origins[s][q + rows*p]; its coefficients Y(r, j) at
// coeffs[s][L*r + j]. x.lanes_a holds the columns' results.
template <int H, class In>
void batched_square_forward(fixed_size<H> sz, const batch_blocks& x, const double* const* dct,
                            const In* const* origins, std::size_t rows, int squares,
                            float* const* coeffs) {
  constexpr int f = 2 * H - 1;
  constexpr int L = batch_stride(f);
  (void)sz;
  const double* T = x.bank.forward_of(f, dct);

  // Columns: Z(e, p) = sum_c T(e, c) X(c, p), at lanes_a[f*L*s + L*p + e].
  // Double samples are read in place, column p at origin + rows*p.
  int count = 0;
  for (int s = 0; s < squares; ++s)
    for (int p = 0; p < f; ++p) {
      if constexpr (!std::is_same<In, double>::value) {
        const In* column = origins[s] + rows * static_cast<std::size_t>(p);
        double* row = x.widened + L * count;
        for (int c = 0; c < f; ++c) row[c] = static_cast<double>(column[c]);
      }
      x.jobs[count++] = line_job{T, x.lanes_a + f * L * s + L * p, f};
    }
  if constexpr (std::is_same<In, double>::value) {
    for (int s = 0; s < squares; ++s)
      run_line_jobs(*x.kernels, origins[s], static_cast<std::ptrdiff_t>(rows), x.jobs + f * s, f);
  } else {
    run_line_jobs(*x.kernels, x.widened, L, x.jobs, count);
  }

  // Rows: Y(r, j) = sum_c T(j, c) Z(r, c), the terms Z(r, c) across the columns.
  count = 0;
  for (int s = 0; s < squares; ++s)
    for (int r = 0; r < f; ++r) {
      const float* z = x.lanes_a + f * L * s + r;
      double* row = x.widened + L * count;
      for (int c = 0; c < f; ++c) row[c] = static_cast<double>(z[L * c]);
      x.jobs[count++] = line_job{T, coeffs[s] + L * r, f};
    }
  run_line_jobs(*x.kernels, x.widened, L, x.jobs, count);
}

// Inverse of one square: coefficients Y(r, j) at coeffs[L*r + j] (as the
// forward left them) to the values (q, p) at values[q + L*p]; `values` may be
// `coeffs`. x.lanes_a holds the rows' results.
template <int H>
void batched_square_inverse(fixed_size<H> sz, const batch_blocks& x, const double* const* dct,
                            const float* coeffs, float* values) {
  constexpr int f = 2 * H - 1;
  constexpr int L = batch_stride(f);
  (void)sz;
  const double* Tt = x.bank.inverse_of(f, dct);

  // Rows: I(r, j) = sum_c Y(r, c) T(c, j), at lanes_a[L*r + j].
  for (int r = 0; r < f; ++r) {
    double* row = x.widened + L * r;
    for (int c = 0; c < f; ++c) row[c] = static_cast<double>(coeffs[L * r + c]);
    x.jobs[r] = line_job{Tt, x.lanes_a + L * r, f};
  }
  run_line_jobs(*x.kernels, x.widened, L, x.jobs, f);

  // Columns: V(e, p) = sum_c T(c, e) I(c, p), the terms across the rows.
  for (int p = 0; p < f; ++p) {
    double* row = x.widened + L * p;
    for (int c = 0; c < f; ++c) row[c] = static_cast<double>(x.lanes_a[L * c + p]);
    x.jobs[p] = line_job{Tt, values + L * p, f};
  }
  run_line_jobs(*x.kernels, x.widened, L, x.jobs, f);
}
#endif  // TILVAR_BATCHES

}  // namespace tilvar
