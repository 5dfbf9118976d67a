// Many independent 1-D products at once: the lines of a shape, its groups, or
// the columns of a square, each one product out = A * in of its own length
// and matrix. One product alone is bound by the latency of its own chains
// (every term waits for the rounding of the one before); several side by side
// keep the processor's conversion units busy.
//
// Each output follows the accumulation rule on its own: its terms in
// increasing order, every product formed in double, the single-precision
// partial sum widened and added in double, the result rounded to single
// precision. A vector holds consecutive outputs of one product, never terms
// of one output, so every form gives the same bits as the one-term-at-a-time
// evaluation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "shared/vector_form.hpp"

namespace tilvar {

// Column stride of a matrix held for the batches: the length rounded up to
// eight doubles, so that a column reads as whole vectors of any form. The
// rows beyond the length are zero.
constexpr int batch_stride(int n) { return (n + 7) / 8 * 8; }

// One product of a list: out[e] = sum over c < n of x[c] * A(e, c) for e < n,
// A(e, c) at matrix[e + batch_stride(n)*c], x the job's terms (the list's
// inputs, see run_line_jobs). `out` receives whole vectors: the floats from n
// up to the next multiple of eight are scratch.
struct line_job {
  const double* matrix;
  float* out;
  int n;
};

// How a product's outputs are held: `vectors` whole vectors of the form's
// width W, then a tail of `tail` (0, 1 or 2) outputs beyond a multiple of W,
// which cost less apart than in one more wide vector: in a two-double
// register of the product's own, or, where the form gathers, in vectors
// across the batch (output W*vectors + t of job k in lane k of tail row t).
// Only products of equal length share a tail: with gathers, the classes
// below that have tails are single lengths. Lengths up to 37 (h_max 19).
struct job_class {
  int vectors;
  int tail;
};

constexpr job_class class_of_length(int n, int width_shift) {
  const int w = 1 << width_shift;
  const int whole = n >> width_shift, rest = n & (w - 1);
  if (rest == 0) return job_class{whole, 0};
  if (rest == 1 || (rest == 2 && w > 2)) return job_class{whole, rest};
  return job_class{whole + 1, 0};
}

constexpr int max_length = 37;
constexpr int max_batch = 20;

// Runs jobs[0..k-1], k the batch size the kernel is made for, job j's terms
// at in + j*step.
using batch_kernel = void (*)(const line_job*, const double* in, std::ptrdiff_t step);

// The kernels for products of one class: entry k runs k of them side by side,
// k = 1..most.
struct batch_row {
  int most;
  std::array<batch_kernel, max_batch + 1> run;
};

// The kernels of one form: class_of[n] is the row of products of length n.
struct batch_kernels {
  vector_form form;
  std::array<std::uint8_t, max_length + 1> class_of;
  std::array<batch_row, max_length + 1> rows;
};

#if TILVAR_BATCHES
// The kernel tables of each form, compiled once per build in kernels/ (one
// source file per form, each with its own instructions enabled); a form this
// build lacks has no table.
extern const batch_kernels batch_kernels_sse2;
#if TILVAR_FORM_AVX
extern const batch_kernels batch_kernels_avx;
#endif
#if TILVAR_FORM_AVX512
extern const batch_kernels batch_kernels_avx512;
#endif

// The kernels of `form`; a form this build lacks gives SSE2's.
inline const batch_kernels& batch_kernels_of(vector_form form) {
#if TILVAR_FORM_AVX512
  if (form == vector_form::avx512) return batch_kernels_avx512;
#endif
#if TILVAR_FORM_AVX
  if (form == vector_form::avx) return batch_kernels_avx;
#endif
  (void)form;
  return batch_kernels_sse2;
}

// Runs every product of the list, job j's terms at in + j*step (rows of a
// block, or columns of an image), in batches of consecutive products of the
// same class: neighbouring lines of a shape, and its groups in order, mostly
// have lengths close to each other. Each job has its own matrix and length
// (1..max_length, which batch_scratch.hpp asserts for the sizes it carves);
// the kernels' own assumptions about a batch are asserted beside them in
// batch_form.inc.
inline void run_line_jobs(const batch_kernels& kernels, const double* in, std::ptrdiff_t step,
                          const line_job* jobs, int count) {
  for (int i = 0; i < count;) {
    const int c = kernels.class_of[jobs[i].n];
    const batch_row& row = kernels.rows[c];
    int end = i + 1;
    while (end < count && end - i < row.most && kernels.class_of[jobs[end].n] == c) ++end;
    row.run[end - i](jobs + i, in + step * i, step);
    i = end;
  }
}
#endif  // TILVAR_BATCHES

}  // namespace tilvar
