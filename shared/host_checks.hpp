// The checks that need the algorithm: which scale indices, window lengths and
// sector mask cells a call will read depends on every pixel's lengths and
// path. They run after the readers and before anything is allocated; a
// violation raises "tilvar:<module>:<what>". Every index a message names
// counts from 1, as the caller counts it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/full_square.hpp"
#include "shared/host.hpp"
#include "shared/host_args.hpp"
#include "shared/numerics.hpp"
#include "shared/shape.hpp"

namespace tilvar {
namespace host {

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
             pos.sector_masks + 1, cell + 1, i + 1, s + 1, mask_bytes, class_name(mask),
             mask == nullptr ? std::size_t{0} : mxGetNumberOfElements(mask));
      checked[s] = cell;
    }
  }
}

// The pixels of a white-noise call: a pixel that takes the full square reads
// no mask.
template <class Call>
void check_white_noise_pixels(const call_args& a, const pixel_args& pos, const Call& call,
                              const mxArray* sector_masks) {
  const pixel_inputs pixels{call.scale_indices, static_cast<std::size_t>(call.rows),
                            static_cast<std::size_t>(call.cols), call.scale_set,
                            call.scale_count, call.h_max, sector_masks};
  check_pixels(a, pos, pixels, [&](const std::int32_t h[8], int k, int l) {
    return takes_full_square(h, call.h_max, k, l, call.rows, call.cols);
  });
}

}  // namespace host
}  // namespace tilvar
