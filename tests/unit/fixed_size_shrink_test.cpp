// tilvar_shrink's size-specialised routines against its run-time-size body
// (unit/fixed_size_harness.hpp).
#include <gtest/gtest.h>

#include "unit/fixed_size_harness.hpp"

namespace {

TEST(ShrinkFilter, SpecialisedRoutinesEqualTheRuntimeBodyForEverySize) {
  fixed_size_harness::expect_every_size<fixed_size_harness::shrink_module>();
}

}  // namespace
