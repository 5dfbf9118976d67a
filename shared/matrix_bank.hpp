// The call's DCT matrices as the batched products read them: every T_n and
// its transpose, column-major with columns padded to whole vectors
// (batch_stride), the padding zero. The values are the caller's doubles; a
// product with T_n' then reads whole columns too, where the caller's layout
// would make it gather one element per row. Each length is copied at its
// first use in the call, so a call copies only the lengths its shapes have.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/line_batches.hpp"

namespace tilvar {

namespace bank_detail {

// Up to one past the longest length the batches run.
struct offsets {
  std::size_t at[max_length + 2];
};

constexpr offsets all_offsets() {
  offsets o{};
  for (int n = 1; n <= max_length + 1; ++n)
    o.at[n] = o.at[n - 1] + static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(batch_stride(n - 1));
  return o;
}

constexpr offsets table = all_offsets();

}  // namespace bank_detail

// Doubles before T_n's copy, n = 1..max_length + 1: the copies of
// T_1..T_(n-1).
constexpr std::size_t bank_offset(int n) { return bank_detail::table.at[n]; }

// Doubles for lengths 1..f, one orientation; f at most max_length.
constexpr std::size_t bank_size(int f) { return bank_offset(f + 1); }

// Regions of the call's scratch block: bank_size(f) doubles for each
// orientation, and f + 1 flags, all 0 when the call starts (the carving
// clears them).
struct matrix_bank {
  double* forward;      // T_n at forward + bank_offset(n): T_n(e, c) at e + batch_stride(n)*c
  double* inverse;      // T_n' likewise: T_n(c, e) at e + batch_stride(n)*c
  std::uint8_t* ready;  // ready[n]: both copies of T_n are made

  // T_n, dct[n-1] being the caller's n x n matrix (T(a, b) at a + n*b).
  const double* forward_of(int n, const double* const* dct) const {
    if (ready[n] == 0) copy(n, dct[n - 1]);
    return forward + bank_offset(n);
  }
  const double* inverse_of(int n, const double* const* dct) const {
    if (ready[n] == 0) copy(n, dct[n - 1]);
    return inverse + bank_offset(n);
  }

 private:
  void copy(int n, const double* T) const {
    const std::size_t s = static_cast<std::size_t>(batch_stride(n));
    double* fw = forward + bank_offset(n);
    double* iv = inverse + bank_offset(n);
    for (int c = 0; c < n; ++c)
      for (std::size_t e = 0; e < s; ++e) {
        const bool inside = e < static_cast<std::size_t>(n);
        fw[e + s * c] = inside ? T[e + static_cast<std::size_t>(n) * c] : 0.0;
        iv[e + s * c] = inside ? T[c + static_cast<std::size_t>(n) * e] : 0.0;
      }
    ready[n] = 1;
  }
};

}  // namespace tilvar
