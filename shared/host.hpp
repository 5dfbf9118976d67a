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
#include <utility>

#if defined(TILVAR_MEX_ABI)
#include "shared/mex_abi.hpp"
#else
#include "mex.h"
#endif
#include "shared/full_square.hpp"
#include "shared/numerics.hpp"
#include "shared/scratch.hpp"
#include "shared/shape.hpp"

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

// table[n-1] = the data of dct_matrices cell n-1, n = 1..f, as checked above.
inline void fill_dct_table(const double** table, const mxArray* dct, std::size_t f) {
  for (std::size_t n = 0; n < f; ++n)
    table[n] = static_cast<const double*>(mxGetData(mxGetCell(dct, static_cast<mwIndex>(n))));
}

// table[c] = the data of sector_masks cell c, or null for a cell that cannot
// be a mask (no pixel selects such a cell: the checks saw to that).
inline void fill_mask_table(const std::uint8_t** table, const mxArray* masks, std::size_t count,
                            std::size_t bytes) {
  for (std::size_t c = 0; c < count; ++c) table[c] = mask_data(cell_at(masks, c), bytes);
}

// The tables of matrix and mask pointers a filter reads, fetched once per
// call into the scratch block: f matrices, every sector mask cell.
struct cell_tables {
  const double** dct;
  const std::uint8_t** sectors;
};

inline cell_tables take_cell_tables(arena& ar, std::size_t f, std::size_t sector_count) {
  cell_tables t;
  t.dct = ar.take<const double*>(f);
  t.sectors = ar.take<const std::uint8_t*>(sector_count);
  return t;
}


// Where a module's per-pixel inputs sit in its argument list (0-based).
struct pixel_args {
  int scale_indices;
  int scale_set;
  int sector_masks;
};

// The per-pixel inputs as the filter reads them.
struct pixel_inputs {
  const std::uint8_t* scale_indices;  // M*N*8
  std::size_t rows, cols;             // M, N
  const double* scale_set;
  std::size_t scale_count;            // L
  std::int32_t h_max;
  const mxArray* sector_masks;
};

// Checks, for every pixel, that its eight scale indices lie in 1..L, that the
// lengths they select round into 1..h_max, and that every sector mask its
// lengths select exists as f*f bytes of a one-byte class, unless
// reads_no_mask(h, k, l) says the pixel takes a path that reads none.
// Nothing is allocated; a violation raises the error.
template <class ReadsNoMask>
void check_pixels(const call_args& a, const pixel_args& pos, const pixel_inputs& in,
                  ReadsNoMask reads_no_mask) {
  const std::size_t M = in.rows;
  const std::size_t P = M * in.cols;
  const std::size_t f = 2 * static_cast<std::size_t>(in.h_max) - 1;
  const std::size_t mask_bytes = f * f;
  std::ptrdiff_t checked[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  for (std::size_t i = 0; i < P; ++i) {
    std::int32_t h[8];
    for (int p = 0; p < 8; ++p) {
      const unsigned index = in.scale_indices[i + p * P];
      if (index < 1 || index > in.scale_count)
        fail(a, "outOfRange",
             "scale_indices (argument %d) holds %u at pixel %zu, direction %d; expected "
             "1..%zu (the length of scale_set).",
             pos.scale_indices + 1, index, i + 1, p + 1, in.scale_count);
      const double length = in.scale_set[index - 1];
      const double t = length + 0.5;
      if (!(t >= 1.0 && t < static_cast<double>(in.h_max) + 1.0))
        fail(a, "outOfRange",
             "scale_set (argument %d) entry %u is %g, used at pixel %zu; expected a "
             "window length that rounds to 1..h_max (%d).",
             pos.scale_set + 1, index, length, i + 1, static_cast<int>(in.h_max));
      h[p] = round_scalar(length);
    }
    const int k = static_cast<int>(i % M);
    const int l = static_cast<int>(i / M);
    if (reads_no_mask(h, k, l)) continue;
    for (int s = 0; s < 8; ++s) {
      const std::ptrdiff_t cell = sector_cell_index(s, h, in.h_max);
      if (cell == checked[s]) continue;
      const mxArray* mask = cell_at(in.sector_masks, static_cast<std::size_t>(cell));
      if (!is_byte_mask(mask, mask_bytes))
        fail(a, "badCell",
             "sector_masks (argument %d) cell %td, selected by pixel %zu for sector %d, "
             "must be a uint8, int8 or logical array of at least %zu elements; it is %s "
             "with %zu elements.",
             pos.sector_masks + 1, cell + 1, i + 1, s, mask_bytes, class_name(mask),
             mask == nullptr ? std::size_t{0} : mxGetNumberOfElements(mask));
      checked[s] = cell;
    }
  }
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

// The end of a white-noise module's call, once every other input is read
// into `call` (its sides, h_max, scale_indices and scale_set) and checked:
// checks each pixel's lengths and the masks it reads (none for a pixel that
// takes the full square), creates the M x N output in out[0], and runs
// `filter(scratch, estimate)` with call.dct_cells and call.sector_cells
// filled, on one scratch block whose module regions `carve_scratch(arena&)`
// hands out. The output comes first so that, when the block cannot be
// allocated, it is given back before the outOfMemory error is raised.
template <class Size, class Call, class CarveScratch, class Filter>
void filter_white_noise_call(const call_args& a, const pixel_args& pos, mxArray* out[], Size sz,
                             Call& call, const mxArray* dct, CarveScratch carve_scratch,
                             Filter filter) {
  const mxArray* masks = cells(a, pos.sector_masks, "sector_masks");
  const pixel_inputs pixels{call.scale_indices, static_cast<std::size_t>(call.rows),
                            static_cast<std::size_t>(call.cols), call.scale_set,
                            call.scale_count, call.h_max, masks};
  check_pixels(a, pos, pixels, [&](const std::int32_t h[8], int k, int l) {
    return takes_full_square(h, call.h_max, k, l, call.rows, call.cols);
  });

  const std::size_t f = static_cast<std::size_t>(sz.side());
  const std::size_t g = static_cast<std::size_t>(sz.area());
  const std::size_t sector_count =
      8 * static_cast<std::size_t>(call.h_max) * static_cast<std::size_t>(call.h_max);
  auto carve = [&](arena& ar) {
    const cell_tables tables = take_cell_tables(ar, f, sector_count);
    return std::make_pair(tables, carve_scratch(ar));
  };
  out[0] = mxCreateDoubleMatrix(static_cast<mwSize>(call.rows), static_cast<mwSize>(call.cols),
                                mxREAL);
  double* estimate = mxGetPr(out[0]);
  const bool ran = with_scratch(carve, [&](const auto& regions) {
    const auto& [tables, scratch] = regions;
    fill_dct_table(tables.dct, dct, f);
    fill_mask_table(tables.sectors, masks, sector_count, g);
    call.dct_cells = tables.dct;
    call.sector_cells = tables.sectors;
    filter(scratch, estimate);
  });
  if (!ran) {
    mxDestroyArray(out[0]);
    out[0] = nullptr;
    fail(a, "outOfMemory", "the scratch memory for a %d x %d image with h_max %d could not be "
         "allocated.", static_cast<int>(call.rows), static_cast<int>(call.cols),
         static_cast<int>(call.h_max));
  }
}

// The entry's dispatch: hands the call to the routine specialised for h_max,
// routines[0] being the one for h_max `first`; false when there is none.
using routine = void (*)(int, mxArray*[], int, const mxArray*[]);

template <std::size_t K>
bool run_specialised(const routine (&routines)[K], int first, std::int32_t h_max, int nlhs,
                     mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (h_max < first || h_max - first >= static_cast<std::int32_t>(K)) return false;
  routines[h_max - first](nlhs, plhs, nrhs, prhs);
  return true;
}

}  // namespace host
}  // namespace tilvar
