// How each module differs in the steps the four share. A module names its
// rules once, as one module_rules constant, and hands that to the shared
// steps; no step takes a bare flag for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/shape.hpp"

namespace tilvar {

// The offset the coloured modules subtract with the mean: at packed index i,
// (i + shift)*step in double, with shifts of their own for the noisy and the
// pilot samples.
struct centring_offset {
  double step;
  int noisy_shift;
  int pilot_shift;
};

struct module_rules {
  bool tie_gives_columns;    // columns_first also when the orientation test ties
  shape_rules shape;         // the mask value of a shape pixel, the form of the sums
  double jitter_step;        // step of the working copies' ramp
  int pilot_jitter_offset;   // the pilot copy's ramp starts this many steps up
  bool unsigned_coverage;    // the coverage limit is compared unsigned
  centring_offset offset;    // the coloured modules' centring only
};

// Whether pixel i is skipped: its coverage count exceeds the limit, both
// taken as signed 32-bit numbers or, under the unsigned rule, as unsigned
// ones (a negative limit then skips nothing). Equality is processed.
inline bool coverage_skip(std::int32_t limit, std::uint16_t count, const module_rules& rules) {
  if (rules.unsigned_coverage) return static_cast<std::uint32_t>(limit) < std::uint32_t{count};
  return limit < static_cast<std::int32_t>(count);
}

// The pixel loop of a call: rows outer, columns inner, reference pixel
// i = k + M*l; visit(k, l, i) runs for every pixel that coverage_skip lets
// through, its count read at its turn (earlier pixels' shapes raise it).
template <class Visit>
void visit_reference_pixels(std::int32_t rows, std::int32_t cols, std::int32_t limit,
                            const std::uint16_t* coverage_count, const module_rules& rules,
                            Visit visit) {
  if (rows <= 0 || cols <= 0) return;  // no pixel, however long the other side
  const std::size_t M = static_cast<std::size_t>(rows);
  for (int k = 0; k < rows; ++k) {
    for (int l = 0; l < cols; ++l) {
      const std::size_t i = static_cast<std::size_t>(k) + M * static_cast<std::size_t>(l);
      if (coverage_skip(limit, coverage_count[i], rules)) continue;
      visit(k, l, i);
    }
  }
}

}  // namespace tilvar
