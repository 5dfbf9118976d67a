// tilvar_colshrink's filter, compiled once per build: the run-time body and
// every specialised size (colshrink_filter.hpp).
#include "tilvar_colshrink/colshrink_filter.hpp"

namespace tilvar {
TILVAR_COLSHRINK_FILTERS()
}  // namespace tilvar
