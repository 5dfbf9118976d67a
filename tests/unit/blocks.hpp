// Owned work regions of one shape for the unit tests.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/shape.hpp"
#include "shared/sizes.hpp"

namespace tilvar_test {

// Owns the scratch for one window width f: the two work areas and the mask hold f * f entries, the
// per-line length, group length and cursor arrays f each, and the line buffer 2 * f.
struct owned_blocks {
  explicit owned_blocks(int f)
      : work_a(f * f), work_b(f * f), line_lengths(f), group_lengths(f), group_cursor(f),
        shape_mask(f * f), line_buffer(2 * f) {}

  // The returned pointers refer into these vectors, so the view is usable only while this object
  // lives and its vectors keep their size.
  tilvar::shape_blocks view() {
    return tilvar::shape_blocks{work_a.data(),        work_b.data(),       line_lengths.data(),
                                group_lengths.data(), group_cursor.data(), shape_mask.data(),
                                line_buffer.data()};
  }

  std::vector<float> work_a, work_b;
  std::vector<std::int32_t> line_lengths, group_lengths, group_cursor;
  std::vector<std::uint8_t> shape_mask;
  std::vector<float> line_buffer;
};

}  // namespace tilvar_test
