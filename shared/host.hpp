// The host layer: every call into the MEX and matrix libraries that reads an
// argument goes through here, and every argument is checked before it is
// read. A violation ends the call with mexErrMsgIdAndTxt, identifier
// "tilvar:<module>:<what>", and a message naming the argument by name and by
// its 1-based position in the call.
//
// These checks run before the module allocates anything: the host's error
// does not return, so nothing may be left to free when it is raised.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(TILVAR_MEX_ABI)
#include "shared/mex_abi.hpp"
#else
#include "mex.h"
#endif
#include "shared/numerics.hpp"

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

inline const char* class_name(const mxArray* x) {
  return x == nullptr ? "a missing value" : mxGetClassName(x);
}

// A full (not sparse) real or complex double array of at least `min_count`
// elements; `expected` says in words what the count is.
inline const double* doubles(const call_args& a, int pos, const char* name,
                             std::size_t min_count, const char* expected) {
  const mxArray* x = a.in[pos];
  if (!mxIsDouble(x) || mxIsSparse(x))
    fail(a, "wrongClass", "%s (argument %d) must be a full double array, not %s%s.", name,
         pos + 1, mxIsSparse(x) ? "sparse " : "", class_name(x));
  const std::size_t n = mxGetNumberOfElements(x);
  if (n < min_count)
    fail(a, "tooSmall", "%s (argument %d) must hold at least %zu elements (%s); it holds %zu.",
         name, pos + 1, min_count, expected, n);
  return static_cast<const double*>(mxGetData(x));
}

// The first double of a non-empty double array.
inline double scalar(const call_args& a, int pos, const char* name) {
  return doubles(a, pos, name, 1, "a scalar")[0];
}

// round_scalar of the first double, which must round into lo..hi.
inline std::int32_t rounded(const call_args& a, int pos, const char* name, std::int32_t lo,
                            std::int32_t hi) {
  const double d = scalar(a, pos, name);
  if (!rounds_to_int32(d) || round_scalar(d) < lo || round_scalar(d) > hi)
    fail(a, "outOfRange", "%s (argument %d) must be a finite number that rounds to %d..%d; it is %g.",
         name, pos + 1, static_cast<int>(lo), static_cast<int>(hi), d);
  return round_scalar(d);
}

// A full uint8 array of at least `min_count` elements.
inline const std::uint8_t* uint8s(const call_args& a, int pos, const char* name,
                                  std::size_t min_count, const char* expected) {
  const mxArray* x = a.in[pos];
  if (mxGetClassID(x) != mxUINT8_CLASS)
    fail(a, "wrongClass", "%s (argument %d) must be a uint8 array, not %s.", name, pos + 1,
         class_name(x));
  const std::size_t n = mxGetNumberOfElements(x);
  if (n < min_count)
    fail(a, "tooSmall", "%s (argument %d) must hold at least %zu elements (%s); it holds %zu.",
         name, pos + 1, min_count, expected, n);
  return static_cast<const std::uint8_t*>(mxGetData(x));
}

// A cell array.
inline const mxArray* cells(const call_args& a, int pos, const char* name) {
  const mxArray* x = a.in[pos];
  if (!mxIsCell(x))
    fail(a, "wrongClass", "%s (argument %d) must be a cell array, not %s.", name, pos + 1,
         class_name(x));
  return x;
}

// Cell `index` of a cell array, or null when the array has no such cell or
// the cell is unset.
inline const mxArray* cell_at(const mxArray* c, std::size_t index) {
  if (index >= mxGetNumberOfElements(c)) return nullptr;
  return mxGetCell(c, static_cast<mwIndex>(index));
}

// Whether a cell holds at least `bytes` elements of a one-byte class.
inline bool is_byte_mask(const mxArray* x, std::size_t bytes) {
  if (x == nullptr || mxIsSparse(x)) return false;
  const mxClassID id = mxGetClassID(x);
  if (id != mxUINT8_CLASS && id != mxINT8_CLASS && id != mxLOGICAL_CLASS) return false;
  return mxGetNumberOfElements(x) >= bytes;
}

// Whether a cell holds at least `count` doubles in a full array.
inline bool is_double_block(const mxArray* x, std::size_t count) {
  return x != nullptr && mxIsDouble(x) && !mxIsSparse(x) && mxGetNumberOfElements(x) >= count;
}

// The length of a vector argument: the larger of its row and column counts.
inline std::size_t vector_length(const mxArray* x) {
  const std::size_t m = mxGetM(x);
  const std::size_t n = mxGetN(x);
  return m > n ? m : n;
}

}  // namespace host
}  // namespace tilvar
