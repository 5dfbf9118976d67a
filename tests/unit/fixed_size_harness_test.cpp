// The small images of the harness of the size-specialised routines
// (unit/fixed_size_harness.hpp) hold what they are made for.
#include <gtest/gtest.h>

#include "unit/fixed_size_harness.hpp"

namespace {

TEST(SpecialisedHarness, SmallImagesHoldTheLongestShapes) {
  fixed_size_harness::expect_longest_shapes<fixed_size_harness::hard_module>();
  fixed_size_harness::expect_longest_shapes<fixed_size_harness::shrink_module>();
  fixed_size_harness::expect_longest_shapes<fixed_size_harness::colhard_module>();
  fixed_size_harness::expect_longest_shapes<fixed_size_harness::colshrink_module>();
}

}  // namespace
