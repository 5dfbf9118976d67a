// tilvar_colhard's filter, compiled once per build: the run-time body and every
// specialised size (colhard_filter.hpp).
#include "tilvar_colhard/colhard_filter.hpp"

namespace tilvar {
TILVAR_COLHARD_FILTERS()
}  // namespace tilvar
