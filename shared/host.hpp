// The host's C API as the modules see it, and the one way a call ends in an
// error: mexErrMsgIdAndTxt with the identifier "tilvar:<module>:<what>" and a
// message that names the argument by name and by its 1-based position.
//
// The host's error does not return, so nothing may be held when it is raised:
// the readers (shared/host_args.hpp) and checks (shared/host_checks.hpp) run
// before anything is allocated, and the runner (shared/host_runner.hpp)
// releases everything before it reports.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#if defined(TILVAR_MEX_ABI)
#include "shared/mex_abi.hpp"
#else
#include "mex.h"
#endif

#if defined(_WIN32)
#define TILVAR_EXPORT __declspec(dllexport)
#else
#define TILVAR_EXPORT __attribute__((visibility("default")))
#endif

namespace tilvar {
namespace host {

// The arguments of one call, with the module's name for the messages.
struct call_args {
  const char* module;
  int count;
  const mxArray* const* in;
};

// Raises the error "tilvar:<module>:<what>" with a formatted message.
[[noreturn]] inline void fail(const call_args& a, const char* what, const char* format, ...) {
  char id[96];
  std::snprintf(id, sizeof id, "tilvar:%s:%s", a.module, what);
  // The host shows the module's name with the message (Octave prefixes it,
  // MATLAB heads the error with it), so the text starts with the argument.
  char text[512];
  va_list list;
  va_start(list, format);
  std::vsnprintf(text, sizeof text, format, list);
  va_end(list);
  mexErrMsgIdAndTxt(id, "%s", text);
  std::abort();  // not reached: the host's error does not return
}

}  // namespace host
}  // namespace tilvar
