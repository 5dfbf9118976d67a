// Argument readers: each reads one input of a call as the module takes it
// (class, element count, a rounded value within its range) and raises
// "tilvar:<module>:<what>" when it cannot. None of them needs to know what
// the filter does with the value; those checks are shared/host_checks.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/host.hpp"
#include "shared/numerics.hpp"

namespace tilvar {
namespace host {

inline const char* class_name(const mxArray* x) {
  return x == nullptr ? "a missing value" : mxGetClassName(x);
}

// Largest h_max a module takes: beyond it the work blocks (4*(2*h_max-1)^2
// bytes each) leave 32-bit sizes.
constexpr std::int32_t h_max_limit = 16384;
// Largest image side: a window row or column (side + h_max) stays a 32-bit int.
constexpr std::int32_t image_side_limit = 2147483647 - h_max_limit;

inline const char* kind_of(const mxArray* x) {
  if (mxIsSparse(x)) return "sparse ";
  if (mxIsComplex(x)) return "complex ";
  return "";
}

// The argument itself, which must be a full (not sparse) real double array.
inline const mxArray* real_doubles(const call_args& a, int pos, const char* name) {
  const mxArray* x = a.in[pos];
  if (!mxIsDouble(x) || mxIsSparse(x) || mxIsComplex(x))
    fail(a, "wrongClass", "%s (argument %d) must be a real full double array, not %s%s.", name,
         pos + 1, kind_of(x), class_name(x));
  return x;
}

// A full (not sparse) real double array of at least `min_count` elements;
// `expected` says in words what the count is.
inline const double* doubles(const call_args& a, int pos, const char* name,
                             std::size_t min_count, const char* expected) {
  const mxArray* x = real_doubles(a, pos, name);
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

// An image whose row and column counts give M and N: a full real double
// matrix with neither side above image_side_limit. Its M*N doubles exist, so
// M*N (and M*N*8) count in a size_t.
struct image_arg {
  const double* data;
  std::int32_t rows, cols;
};

inline image_arg image(const call_args& a, int pos, const char* name) {
  const mxArray* x = real_doubles(a, pos, name);
  const std::size_t m = mxGetM(x);
  const std::size_t n = mxGetN(x);
  const std::size_t limit = static_cast<std::size_t>(image_side_limit);
  if (m > limit || n > limit)
    fail(a, "outOfRange", "%s (argument %d) is %zu x %zu; neither side may exceed %zu.", name,
         pos + 1, m, n, limit);
  return image_arg{static_cast<const double*>(mxGetData(x)), static_cast<std::int32_t>(m),
                   static_cast<std::int32_t>(n)};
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

// A full array of a 32-bit integer class (int32 or uint32) of at least
// `min_count` elements, read as unsigned 32-bit values.
inline const std::uint32_t* int32s(const call_args& a, int pos, const char* name,
                                   std::size_t min_count, const char* expected) {
  const mxArray* x = a.in[pos];
  const mxClassID id = mxGetClassID(x);
  if ((id != mxINT32_CLASS && id != mxUINT32_CLASS) || mxIsComplex(x))
    fail(a, "wrongClass", "%s (argument %d) must be a real int32 or uint32 array, not %s%s.",
         name, pos + 1, kind_of(x), class_name(x));
  const std::size_t n = mxGetNumberOfElements(x);
  if (n < min_count)
    fail(a, "tooSmall", "%s (argument %d) must hold at least %zu elements (%s); it holds %zu.",
         name, pos + 1, min_count, expected, n);
  return static_cast<const std::uint32_t*>(mxGetData(x));
}

// A module that takes exactly `count` inputs: any other count is an error
// raised before any input is read, with no output set.
inline void require_input_count(const call_args& a, int count) {
  if (a.count != count)
    fail(a, "inputCount", "%s takes exactly %d arguments; it was called with %d.", a.module,
         count, a.count);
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

// The data of a mask cell, or null when the cell cannot be a mask: such a
// cell counts as missing. Only arrays with plain data are asked for it (a
// function handle or an object makes some hosts abort when asked).
inline const std::uint8_t* mask_data(const mxArray* x, std::size_t bytes) {
  return is_byte_mask(x, bytes) ? static_cast<const std::uint8_t*>(mxGetData(x)) : nullptr;
}

// Whether a cell holds at least `count` real doubles in a full array.
inline bool is_double_block(const mxArray* x, std::size_t count) {
  return x != nullptr && mxIsDouble(x) && !mxIsSparse(x) && !mxIsComplex(x) &&
         mxGetNumberOfElements(x) >= count;
}

// The length of a vector argument: the larger of its row and column counts.
inline std::size_t vector_length(const mxArray* x) {
  const std::size_t m = mxGetM(x);
  const std::size_t n = mxGetN(x);
  return m > n ? m : n;
}

// The largest window length of scale_set, a non-empty vector of L doubles (L
// the larger of its row and column counts), every one of which must round
// into 1..h_max_limit: each of them sizes the masks the call expects, whether
// or not a pixel uses it.
inline std::int32_t largest_window_length(const call_args& a, int pos) {
  const std::size_t L = vector_length(a.in[pos]);
  const double* set = doubles(a, pos, "scale_set", L, "the larger of its row and column counts");
  if (L == 0)
    fail(a, "tooSmall", "scale_set (argument %d) must hold at least one window length; it is "
         "empty.", pos + 1);
  std::int32_t largest = 0;
  for (std::size_t s = 0; s < L; ++s) {
    const double t = set[s] + 0.5;
    if (!(t >= 1.0 && t < static_cast<double>(h_max_limit) + 1.0))
      fail(a, "outOfRange", "scale_set (argument %d) entry %zu is %g; expected a window length "
           "that rounds to 1..%d.", pos + 1, s + 1, set[s], static_cast<int>(h_max_limit));
    const std::int32_t length = round_scalar(set[s]);
    if (length > largest) largest = length;
  }
  return largest;
}

// dct_matrices: at least f cells, cell n-1 at least n*n real doubles.
inline const mxArray* dct_matrices(const call_args& a, int pos, std::size_t f) {
  const mxArray* dct = cells(a, pos, "dct_matrices");
  if (mxGetNumberOfElements(dct) < f)
    fail(a, "tooSmall",
         "dct_matrices (argument %d) must hold at least %zu cells (2*h_max-1); it holds %zu.",
         pos + 1, f, mxGetNumberOfElements(dct));
  for (std::size_t n = 1; n <= f; ++n) {
    const mxArray* T = cell_at(dct, n - 1);
    if (!is_double_block(T, n * n))
      fail(a, "badCell",
           "dct_matrices (argument %d) cell %zu must be a real full double array of at least "
           "%zu elements (%zu x %zu); it is %s with %zu elements.",
           pos + 1, n, n * n, n, n, class_name(T),
           T == nullptr ? std::size_t{0} : mxGetNumberOfElements(T));
  }
  return dct;
}

// Where the inputs that the white-noise modules read alike sit (0-based).
struct white_noise_args {
  int scale_set;
  int max_coverage;
  int alignment;        // optional: proportional alignment when the list ends before it
  int noise_sigma_map;  // optional, and only where `with_map`
};

// Reads those inputs into `call`: scale_set and its length, the coverage
// limit, the alignment flag and the noise map of M*N doubles.
template <class Call>
void read_white_noise_args(const call_args& a, const white_noise_args& pos, bool with_map,
                           std::size_t pixels, Call& call) {
  constexpr std::int32_t int32_max = 2147483647;
  call.scale_count = vector_length(a.in[pos.scale_set]);
  call.scale_set = doubles(a, pos.scale_set, "scale_set", call.scale_count,
                           "the larger of its row and column counts");
  call.max_coverage = rounded(a, pos.max_coverage, "max_coverage", -int32_max - 1, int32_max);
  call.proportional = a.count > pos.alignment
                          ? flag_set(scalar(a, pos.alignment, "use_proportional_alignment"))
                          : true;
  call.noise_sigma_map = (with_map && a.count > pos.noise_sigma_map)
                             ? doubles(a, pos.noise_sigma_map, "noise_sigma_map", pixels, "M*N")
                             : nullptr;
}

}  // namespace host
}  // namespace tilvar
