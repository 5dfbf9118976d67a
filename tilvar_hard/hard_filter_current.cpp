// tilvar_hard's filter of the current argument list, compiled once per build:
// the run-time body and every specialised size (hard_filter.hpp).
#include "tilvar_hard/hard_filter.hpp"

namespace tilvar {
TILVAR_HARD_FILTERS(, false)
}  // namespace tilvar
