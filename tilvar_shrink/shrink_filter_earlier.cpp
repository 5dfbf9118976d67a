// tilvar_shrink's filter of the earlier argument list, compiled once per build:
// the run-time body and every specialised size (shrink_filter.hpp).
#include "tilvar_shrink/shrink_filter.hpp"

namespace tilvar {
TILVAR_SHRINK_FILTERS(, true)
}  // namespace tilvar
