// The size dispatch of an entry: a call whose rounded h_max has a
// size-specialised routine runs there, with h_max a constant; any other runs
// the same filter with run-time sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/host.hpp"
#include "shared/sizes.hpp"

namespace tilvar {
namespace host {

// The signature of an entry and of every size-specialised routine.
using routine = void (*)(int, mxArray*[], int, const mxArray*[]);
// The run-time-size body: the same call with the size policy given.
using runtime_routine = void (*)(runtime_size, mxArray*[], int, const mxArray*[]);

// The specialised sizes are First..Last, routines[0] the routine for First.
template <int First, int Last, std::size_t K>
void dispatch_size(const routine (&routines)[K], runtime_routine runtime_body, std::int32_t h_max,
                   int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  static_assert(First >= 1 && K == static_cast<std::size_t>(Last - First + 1),
                "one routine per specialised size");
  if (h_max >= First && static_cast<std::size_t>(h_max - First) < K) {
    routines[h_max - First](nlhs, plhs, nrhs, prhs);
    return;
  }
  runtime_body(runtime_size(h_max), plhs, nrhs, prhs);
}

}  // namespace host
}  // namespace tilvar
