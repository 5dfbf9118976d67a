// The jittered working copy of an image. A tiny ramp that repeats every 256
// elements breaks exact ties between equal samples; the caller's image is
// never written.
#pragma once

#include <cstddef>

namespace tilvar {

// Step of the white-noise modules: the double nearest 1e-14.
constexpr double white_jitter_step = 1e-14;

// copy[j] = image[j] + (((P - 1 - j) mod 256) + offset) * step, the product
// and the sum in double. The counter is 0 at the last element and grows toward
// the first, wrapping from 255 to 0; the offset is added after the wrap.
inline void jitter_ramp(double* copy, const double* image, std::size_t count, int offset,
                        double step) {
  for (std::size_t j = 0; j < count; ++j) {
    const int c = static_cast<int>((count - 1 - j) & 255u);
    copy[j] = image[j] + static_cast<double>(c + offset) * step;
  }
}

}  // namespace tilvar
