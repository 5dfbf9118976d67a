// tilvar_colshrink's size-specialised routines against its run-time-size body
// (unit/specialised.hpp).
#include <gtest/gtest.h>

#include "unit/specialised.hpp"

namespace {

TEST(ColshrinkFilter, SpecialisedRoutinesEqualTheRuntimeBodyForEverySize) {
  tilvar_specialised::expect_every_size<tilvar_specialised::colshrink_module>();
}

}  // namespace
