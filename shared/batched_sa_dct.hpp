// The shape-adaptive DCT of the size-specialised routines: the same passes,
// regrouping and scatter as sa_dct.hpp, with the products of each pass run
// as batches (line_batches.hpp) and the regrouping recorded once, so that the
// inverse puts every coefficient back without recomputing its group.
//
// Each product's inputs are widened to double before the pass (the products
// widen every term anyway) and its outputs land in whole vectors in the
// batch regions, from where they are moved to their layout in the work
// blocks. Moves change no value, so the results are those of sa_dct.hpp.
#pragma once

#include <cstdint>

#include "shared/batch_scratch.hpp"
#include "shared/line_batches.hpp"
#include "shared/sa_dct.hpp"
#include "shared/shape.hpp"
#include "shared/sizes.hpp"

namespace tilvar {

#if TILVAR_BATCHES
namespace batched_detail {

// floor(q*D / n) by a multiplication. q*D < 37*37 < 2^11 and n <= 37, so
// q*D * ceil(2^16 / n) / 2^16 exceeds q*D / n by less than 2^11 / 2^16 < 1/n,
// too little to reach the next integer; the check below runs every case.
constexpr int group_reciprocal(int n) { return (65536 + n - 1) / n; }

constexpr int proportional_group(int q, int n, int D) {
  return (q * D * group_reciprocal(n)) >> 16;
}

constexpr bool proportional_groups_exact() {
  for (int D = 1; D <= 37; ++D)
    for (int n = 1; n <= D; ++n)
      for (int q = 0; q < n; ++q)
        if (proportional_group(q, n, D) != group_index(q, n, D, true)) return false;
  return true;
}
static_assert(proportional_groups_exact(), "the multiplication gives every group of lengths up to 37");

// to[i] = from[i] - centre, in single precision, widened.
inline void widen(const float* from, int n, float centre, double* to) {
  for (int i = 0; i < n; ++i) to[i] = static_cast<double>(from[i] - centre);
}

// Adds the product of `from` (n floats, less `centre`) with the bank's matrix
// to the jobs, its input widened into row `count` (of L doubles) of
// x.widened.
template <int L>
void add_job(const batch_blocks& x, int& count, const float* from, int n, float centre,
             const double* matrix, float* out) {
  widen(from, n, centre, x.widened + L * count);
  x.jobs[count++] = line_job{matrix, out, n};
}

}  // namespace batched_detail

// sa_dct_forward's passes, batched, on the packed samples less `centre`
// (subtracted in single precision): work_b and group_lengths as
// sa_dct_forward leaves them; work_a keeps the packed samples (the regrouped
// first-pass coefficients go to the second pass's inputs instead); and
// x.group_slot records where each coefficient of each line went (for
// batched_inverse).
template <int H>
void batched_forward(fixed_size<H> sz, const shape_blocks& b, const batch_blocks& x,
                     const shape_info& shape, const double* const* dct, bool proportional,
                     const second_blocks* second, float centre) {
  using namespace batched_detail;
  constexpr int f = 2 * H - 1;
  constexpr int g = f * f;
  constexpr int L = batch_stride(f);
  (void)sz;
  const int D = shape.D;
  const std::int32_t* n_of = b.line_lengths;

  // First pass: every line, with the pilot's line beside it.
  int count = 0;
  for (int j = 0; j < f; ++j) {
    const int n = n_of[j];
    if (n == 0) continue;
    add_job<L>(x, count, b.work_a + f * j, n, centre, x.bank.forward_of(n, dct), x.lanes_a + L * j);
    if (second != nullptr)
      add_job<L>(x, count, second->work_a + f * j, n, centre, x.bank.forward_of(n, dct),
                 x.lanes_b + L * j);
  }
  run_line_jobs(*x.kernels, x.widened, L, x.jobs, count);

  // Regrouping, lines in increasing order, straight into the widened inputs
  // of the second pass, in the order of its jobs: group t in row t, or with a
  // second image in row 2t and the pilot's in row 2t + 1.
  const int rows_per_group = second != nullptr ? 2 : 1;
  for (int j = 0; j < f; ++j) {
    const int n = n_of[j];
    for (int q = 0; q < n; ++q) {
      const int t = proportional ? proportional_group(q, n, D) : q;
      const int e = b.group_lengths[t]++;
      double* row = x.widened + L * rows_per_group * t;
      row[e] = static_cast<double>(x.lanes_a[L * j + q]);
      if (second != nullptr) row[L + e] = static_cast<double>(x.lanes_b[L * j + q]);
      x.group_slot[f * j + q] = static_cast<std::int16_t>(L * t + e);
    }
  }

  // Second pass over the groups; every other index of work_b is 0.
  count = 0;
  for (int t = 0; t < D; ++t) {
    const int k = b.group_lengths[t];
    x.jobs[count++] = line_job{x.bank.forward_of(k, dct), x.lanes_a + L * t, k};
    if (second != nullptr) x.jobs[count++] = line_job{x.bank.forward_of(k, dct), x.lanes_b + L * t, k};
  }
  run_line_jobs(*x.kernels, x.widened, L, x.jobs, count);
  for (int n = 0; n < g; ++n) b.work_b[n] = 0.0f;
  if (second != nullptr)
    for (int n = 0; n < g; ++n) second->work_b[n] = 0.0f;
  for (int t = 0; t < D; ++t) {
    const int k = b.group_lengths[t];
    for (int e = 0; e < k; ++e) b.work_b[f * t + e] = x.lanes_a[L * t + e];
    if (second != nullptr)
      for (int e = 0; e < k; ++e) second->work_b[f * t + e] = x.lanes_b[L * t + e];
  }
}

// sa_dct_inverse's passes, batched, for the shape whose forward ran last:
// the coefficients in work_b (group layout) become the restored values in
// work_b (window layout, 0 outside the shape). x.window_slot must hold the
// window index of every packed sample (build_shape_by_columns). work_a and
// group_cursor are left alone.
template <int H>
void batched_inverse(fixed_size<H> sz, const shape_blocks& b, const batch_blocks& x,
                     const shape_info& shape, const double* const* dct) {
  using namespace batched_detail;
  constexpr int f = 2 * H - 1;
  constexpr int g = f * f;
  constexpr int L = batch_stride(f);
  (void)sz;

  // Transposed second pass.
  int count = 0;
  for (int t = 0; t < shape.D; ++t) {
    const int k = b.group_lengths[t];
    add_job<L>(x, count, b.work_b + f * t, k, 0.0f, x.bank.inverse_of(k, dct), x.lanes_a + L * t);
  }
  run_line_jobs(*x.kernels, x.widened, L, x.jobs, count);

  // Ungrouping straight into the widened inputs of the transposed first pass.
  count = 0;
  for (int j = 0; j < f; ++j) {
    const int n = b.line_lengths[j];
    if (n == 0) continue;
    double* row = x.widened + L * count;
    for (int q = 0; q < n; ++q) row[q] = static_cast<double>(x.lanes_a[x.group_slot[f * j + q]]);
    x.jobs[count++] = line_job{x.bank.inverse_of(n, dct), x.lanes_b + L * j, n};
  }
  run_line_jobs(*x.kernels, x.widened, L, x.jobs, count);

  // Scatter to the window.
  for (int n = 0; n < g; ++n) b.work_b[n] = 0.0f;
  for (int j = 0; j < f; ++j) {
    const int n = b.line_lengths[j];
    for (int q = 0; q < n; ++q) b.work_b[x.window_slot[f * j + q]] = x.lanes_b[L * j + q];
  }
}

#endif  // TILVAR_BATCHES

}  // namespace tilvar
