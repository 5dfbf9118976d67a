// The per-pixel accumulators of a call and the step that adds one local
// estimate into them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/numerics.hpp"
#include "shared/shape.hpp"

namespace tilvar {

struct accumulators {
  double* estimate;                // the output's data
  float* weight_sum;
  std::uint16_t* coverage_count;   // wraps from 65535 to 0
  std::size_t rows;                // M
};

// Sets the first `count` entries of every accumulator to zero.
inline void clear_accumulators(const accumulators& acc, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    acc.estimate[j] = 0.0;
    acc.weight_sum[j] = 0.0f;
    acc.coverage_count[j] = 0;
  }
}

// Adds every shape pixel of the clipped window (columns outer, rows inner):
// v = t + x in single precision, x = values[window_index], clipped to [0, 1];
// estimate += v*w in double; weight_sum = single(double(weight_sum) + w);
// coverage_count += 1.
template <class Size>
void aggregate_estimate(Size sz, const accumulators& acc, const float* values, float t, double w,
                        const std::uint8_t* shape_mask, int k, int l, const clipped_window& win) {
  const int h = sz.h_max();
  const int f = sz.side();
  for (int c = win.c0; c <= win.c1; ++c) {
    const int cc = c - l + h - 1;
    const std::size_t column = acc.rows * static_cast<std::size_t>(c);
    for (int r = win.r0; r <= win.r1; ++r) {
      const int wi = (r - k + h - 1) + f * cc;
      if (shape_mask[wi] == 0) continue;
      const float v = clip_unit(t + values[wi]);
      const std::size_t e = column + static_cast<std::size_t>(r);
      acc.estimate[e] += static_cast<double>(v) * w;
      acc.weight_sum[e] = add_rounded(acc.weight_sum[e], w);
      ++acc.coverage_count[e];
    }
  }
}

// estimate[j] /= weight_sum[j], in double and without a zero test: a pixel
// that nothing covered ends as 0/0, NaN.
inline void divide_estimate(double* estimate, const float* weight_sum, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j)
    estimate[j] = estimate[j] / static_cast<double>(weight_sum[j]);
}

}  // namespace tilvar
