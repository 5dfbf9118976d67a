// The small images of the specialised-routine harness (unit/specialised.hpp)
// hold what they are made for.
#include <gtest/gtest.h>

#include "unit/specialised.hpp"

namespace {

TEST(SpecialisedHarness, SmallImagesHoldTheLongestShapes) {
  tilvar_specialised::expect_longest_shapes<tilvar_specialised::hard_module>();
  tilvar_specialised::expect_longest_shapes<tilvar_specialised::shrink_module>();
  tilvar_specialised::expect_longest_shapes<tilvar_specialised::colhard_module>();
  tilvar_specialised::expect_longest_shapes<tilvar_specialised::colshrink_module>();
}

}  // namespace
