// How many products of one class the batched kernels run side by side, for
// the kernel sources of each vector form.
#pragma once

#include "shared/line_batches.hpp"

namespace tilvar {
namespace batch_detail {

// How many products of `vectors` vectors run side by side: enough
// independent chains to cover a rounding's latency, few enough for the
// registers (`budget` sums).
constexpr int jobs_for(int vectors, int budget) {
  return vectors <= 0 || vectors >= budget ? 1 : budget / vectors;
}

// The same for a class: with gathers, K products take K*vectors sums and
// one per tail output (one tail vector for the first 8), and a ninth its own
// tail register (17 lines of 17 then run as 9 and 8 rather than 8, 8 and a
// lone product, which waits on its own chain of roundings); otherwise each
// tail is a sum of its own product.
constexpr int jobs_for(job_class c, bool gathers, int budget) {
  if (!gathers || c.tail == 0) return jobs_for(c.vectors + (c.tail > 0 ? 1 : 0), budget);
  int k = 1;
  while (k < 9 && (k + 1) * c.vectors + c.tail + (k + 1 > 8 ? 1 : 0) <= budget) ++k;
  return k;
}

// Sixteen vector registers (eight in 32-bit code) beside the inputs, or
// thirty-two for AVX-512.
#if defined(__x86_64__)
constexpr int narrow_budget = 10;
#else
constexpr int narrow_budget = 5;
#endif
constexpr int wide_budget = 20;

}  // namespace batch_detail
}  // namespace tilvar
