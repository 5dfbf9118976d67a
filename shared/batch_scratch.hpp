// The regions a size-specialised routine adds to its call's scratch block
// for the batched path: the matrix bank, the jobs of one pass with their
// widened inputs and their outputs, and the tables that take a shape's values
// from one layout to the next. The run-time-size body carves none of them.
// Carving clears the bank's flags: it is the one region that starts with a
// value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/line_batches.hpp"
#include "shared/matrix_bank.hpp"
#include "shared/scratch.hpp"
#include "shared/sizes.hpp"

namespace tilvar {

// Whether routines of this size take the batched path.
template <class Size>
constexpr bool takes_batches() {
  return TILVAR_BATCHES != 0 && is_fixed_size<Size>::value;
}

// f = support side, L = batch_stride(f). Room for two images (the pilot
// beside the noisy samples): 2f products per pass.
struct batch_blocks {
  const batch_kernels* kernels;
  matrix_bank bank;
  line_job* jobs;                // 2f
  double* widened;               // 2f rows of L doubles: one pass's inputs
  float* lanes_a;                // 2f rows of L floats: one pass's outputs
  float* lanes_b;                // the same
  std::int16_t* group_slot;      // f*f: where coefficient q of line j went, L*t + e
  std::int16_t* window_slot;     // f*f: window index of packed sample q of line j
};

template <class Size>
batch_blocks carve_batch_blocks(arena& a, Size sz, vector_form form) {
  batch_blocks x{};
#if TILVAR_BATCHES
  if constexpr (takes_batches<Size>()) {
    // The kernel tables and the bank hold every length up to max_length, and
    // the slots address a block of 2f rows of L.
    static_assert(Size::side() <= max_length, "every line and group length has its kernels");
    static_assert(2 * Size::side() * batch_stride(Size::side()) <= 32767,
                  "the slots fit 16 bits");
    const int f = sz.side();
    const std::size_t rows = 2 * static_cast<std::size_t>(f);
    const std::size_t L = static_cast<std::size_t>(batch_stride(f));
    const std::size_t g = static_cast<std::size_t>(sz.area());
    x.kernels = &batch_kernels_of(form);
    x.bank.forward = a.take<double>(bank_size(f));
    x.bank.inverse = a.take<double>(bank_size(f));
    x.bank.ready = a.take<std::uint8_t>(static_cast<std::size_t>(f) + 1);
    if (x.bank.ready != nullptr)
      for (int n = 0; n <= f; ++n) x.bank.ready[n] = 0;
    x.jobs = a.take<line_job>(rows);
    x.widened = a.take<double>(rows * L);
    x.lanes_a = a.take<float>(rows * L);
    x.lanes_b = a.take<float>(rows * L);
    x.group_slot = a.take<std::int16_t>(g);
    x.window_slot = a.take<std::int16_t>(g);
  }
#endif
  (void)a;
  (void)sz;
  (void)form;
  return x;
}

}  // namespace tilvar
