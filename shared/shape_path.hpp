// The steps of the adaptive path as the filters call them: where the size is
// a constant, the batched forms (window_shape.hpp, batched_sa_dct.hpp,
// column_aggregate.hpp); with run-time sizes the plain ones (shape.hpp,
// sa_dct.hpp, aggregate.hpp), which stay the reference. Both give the same
// bits; the tests of the specialised routines against the run-time-size body
// hold them to it. `x` is the call's batch regions (empty for run-time sizes).
#pragma once

#include <cstdint>

#include "shared/aggregate.hpp"
#include "shared/batch_scratch.hpp"
#include "shared/batched_sa_dct.hpp"
#include "shared/column_aggregate.hpp"
#include "shared/sa_dct.hpp"
#include "shared/shape.hpp"
#include "shared/window_shape.hpp"

namespace tilvar {

template <class Size>
shape_info build_shape(Size sz, const batch_blocks& x, const shape_blocks& b,
                       const std::uint8_t* const sectors[8], const double* image, int rows,
                       int cols, int k, int l, bool columns_first, shape_rules rules,
                       const second_image* second = nullptr) {
  if constexpr (takes_batches<Size>()) {
    return build_shape_by_columns(sz, b, x, sectors, image, rows, cols, k, l, columns_first, rules,
                                  second);
  } else {
    (void)x;
    return build_shape(sz, b, sectors, image, rows, cols, k, l, columns_first, rules, second);
  }
}

// Subtracts `mean` in single precision from the packed samples (of both
// images, with a second) and runs sa_dct_forward. The batched form subtracts
// while it widens the first pass's inputs.
template <class Size>
void centre_and_forward(Size sz, const batch_blocks& x, const shape_blocks& b,
                        const shape_info& shape, float mean, const double* const* dct,
                        bool proportional, const second_blocks* second = nullptr) {
  if constexpr (takes_batches<Size>()) {
    batched_forward(sz, b, x, shape, dct, proportional, second, mean);
  } else {
    (void)x;
    centre_lines(sz, b.line_lengths, b.work_a, mean);
    if (second != nullptr) centre_lines(sz, b.line_lengths, second->work_a, mean);
    sa_dct_forward(sz, b, shape, dct, proportional, second);
  }
}

// sa_dct_forward of samples a module has already centred in place (the
// coloured modules' centring, which leaves exact zeros alone). The batched
// form subtracts a centre of 0 as it widens: x - 0 is x for every float x,
// -0 and NaN included, so the terms are those of the plain passes.
template <class Size>
void sa_dct_forward(Size sz, const batch_blocks& x, const shape_blocks& b, const shape_info& shape,
                    const double* const* dct, bool proportional,
                    const second_blocks* second = nullptr) {
  if constexpr (takes_batches<Size>()) {
    batched_forward(sz, b, x, shape, dct, proportional, second, 0.0f);
  } else {
    (void)x;
    sa_dct_forward(sz, b, shape, dct, proportional, second);
  }
}

// The batched form needs the shape that build_shape (with x) and
// sa_dct_forward (with x) made last.
template <class Size>
void sa_dct_inverse(Size sz, const batch_blocks& x, const shape_blocks& b, const shape_info& shape,
                    const double* const* dct, bool proportional) {
  if constexpr (takes_batches<Size>()) {
    (void)proportional;
    batched_inverse(sz, b, x, shape, dct);
  } else {
    (void)x;
    sa_dct_inverse(sz, b, shape, dct, proportional);
  }
}

template <class Size>
void aggregate_estimate(Size sz, const batch_blocks& x, const accumulators& acc,
                        const float* values, float t, double w, const std::uint8_t* shape_mask,
                        int k, int l, const clipped_window& win) {
  (void)x;
  if constexpr (takes_batches<Size>())
    aggregate_by_columns(sz, acc, values, t, w, shape_mask, k, l, win);
  else
    aggregate_estimate(sz, acc, values, t, w, shape_mask, k, l, win);
}

}  // namespace tilvar
