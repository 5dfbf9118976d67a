// tilvar_colhard's size-specialised routines against its run-time-size body
// (unit/specialised.hpp).
#include <gtest/gtest.h>

#include "unit/specialised.hpp"

namespace {

TEST(ColhardFilter, SpecialisedRoutinesEqualTheRuntimeBodyForEverySize) {
  tilvar_specialised::expect_every_size<tilvar_specialised::colhard_module>();
}

}  // namespace
