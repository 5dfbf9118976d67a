// The pixel loop of the white-noise modules: every reference pixel that the
// coverage test lets through, its eight direction lengths, its noise level
// and its path, then the final division.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/aggregate.hpp"
#include "shared/full_square.hpp"
#include "shared/rules.hpp"
#include "shared/shape.hpp"

namespace tilvar {

// `call` names the image sides, the coverage limit, scale_indices, sigma and
// the map (which the earlier argument lists do not have). A pixel whose
// lengths are all h_max and whose square lies inside the image goes to
// square(k, l, sigma); any other to shape(k, l, i, lengths, sigma).
template <bool Earlier, class Size, class Call, class Square, class Shape>
void white_noise_pixels(Size sz, const Call& call, const module_rules& rules,
                        const accumulators& acc, const std::int32_t* scale_values, Square square,
                        Shape shape) {
  const std::size_t P = static_cast<std::size_t>(call.rows) * static_cast<std::size_t>(call.cols);
  const double* map = Earlier ? nullptr : call.noise_sigma_map;
  visit_reference_pixels(call.rows, call.cols, call.max_coverage, acc.coverage_count, rules,
                         [&](int k, int l, std::size_t i) {
    std::int32_t lengths[8];
    direction_lengths(lengths, call.scale_indices, P, i, scale_values);
    const double sigma = map != nullptr ? map[i] : call.noise_sigma;
    if (takes_full_square(lengths, sz.h_max(), k, l, call.rows, call.cols)) {
      square(k, l, sigma);
    } else {
      shape(k, l, i, lengths, sigma);
    }
  });
  divide_estimate(acc.estimate, acc.weight_sum, P);
}

}  // namespace tilvar
