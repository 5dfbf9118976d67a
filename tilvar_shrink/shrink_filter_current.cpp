// tilvar_shrink's filter of the current argument list, compiled once per build:
// the run-time body and every specialised size (shrink_filter.hpp).
#include "tilvar_shrink/shrink_filter.hpp"

namespace tilvar {
TILVAR_SHRINK_FILTERS(, false)
}  // namespace tilvar
