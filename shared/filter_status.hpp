// How a filter's run ended. A shape larger than a table the caller sized can
// only be seen inside the pixel loop: the filter stops there and says so, and
// the entry reports it once everything is released.
#pragma once

#include <cstdint>

namespace tilvar {

struct filter_status {
  bool ok;
  std::int32_t shape_size;   // the shape that did not fit, when !ok
};

}  // namespace tilvar
