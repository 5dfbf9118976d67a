// Reading and checking the inputs both coloured-noise modules share, with
// the readers of shared/host_args.hpp and the checks of
// shared/host_checks.hpp. Everything is checked before anything is
// allocated; a violation raises "tilvar:<module>:<what>".
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/host.hpp"
#include "shared/host_args.hpp"
#include "shared/host_checks.hpp"
#include "shared/host_runner.hpp"
#include "tilvar_colhard/coloured_frame.hpp"

namespace tilvar {
namespace host {

// Where the shared inputs sit in a coloured module's argument list (0-based);
// pilot_image is -1 for a module without a pilot.
struct coloured_args {
  int scale_set, scale_indices, dct_matrices, sector_masks, dft_size, noise_psd, noisy_image,
      pixel_order, noise_sigma, max_coverage, pilot_image;
};

// Largest grid side: the table path's exp_table and transforms grow with its
// square and cube.
constexpr std::int32_t dft_size_limit = 4096;

// Reads and checks the shared inputs into `call`; what the runner needs
// besides comes back (the tables are filled once the scratch block exists).
inline run_inputs read_coloured_call(const call_args& a, const coloured_args& pos,
                                     std::int32_t h_max, coloured_call* call) {
  const image_arg noisy = image(a, pos.noisy_image, "noisy_image");
  const std::size_t M = static_cast<std::size_t>(noisy.rows);
  const std::size_t P = M * static_cast<std::size_t>(noisy.cols);
  if (P > 0xFFFFFFFFu)
    fail(a, "outOfRange", "noisy_image (argument %d) has %zu pixels; pixel_order indexes at most "
         "4294967295.", pos.noisy_image + 1, P);
  const std::size_t f = 2 * static_cast<std::size_t>(h_max) - 1;
  call->rows = noisy.rows;
  call->cols = noisy.cols;
  call->h_max = h_max;
  call->noisy_image = noisy.data;

  call->scale_count = vector_length(a.in[pos.scale_set]);
  call->scale_set = doubles(a, pos.scale_set, "scale_set", call->scale_count,
                            "the larger of its row and column counts");
  call->scale_indices = uint8s(a, pos.scale_indices, "scale_indices", 8 * P, "M*N*8");
  const mxArray* dct = dct_matrices(a, pos.dct_matrices, f);
  call->dft_size = rounded(a, pos.dft_size, "dft_size", static_cast<std::int32_t>(f),
                           dft_size_limit);
  const std::size_t n = static_cast<std::size_t>(call->dft_size);
  call->noise_psd = doubles(a, pos.noise_psd, "noise_psd", n * n, "dft_size^2");
  call->pixel_order = int32s(a, pos.pixel_order, "pixel_order", 2 * P,
                             "2*M*N: the pixel order, then one key per entry");
  for (std::size_t k = 0; k < P; ++k) {
    const std::uint32_t p = call->pixel_order[k];
    if (p < 1 || p > P)
      fail(a, "outOfRange", "pixel_order (argument %d) entry %zu is %lu; expected a pixel index "
           "in 1..%zu (M*N).", pos.pixel_order + 1, k + 1, static_cast<unsigned long>(p), P);
  }
  call->noise_sigma = scalar(a, pos.noise_sigma, "noise_sigma");
  call->max_coverage = rounded(a, pos.max_coverage, "max_coverage", -2147483647 - 1, 2147483647);
  call->pilot_image =
      pos.pilot_image >= 0 ? doubles(a, pos.pilot_image, "pilot_image", P, "M*N") : nullptr;

  const mxArray* masks = cells(a, pos.sector_masks, "sector_masks");
  const pixel_args pixel_positions{pos.scale_indices, pos.scale_set, pos.sector_masks};
  const pixel_inputs pixels{call->scale_indices, M, static_cast<std::size_t>(noisy.cols),
                            call->scale_set, call->scale_count, h_max, masks};
  // Every pixel of these modules takes the adaptive path.
  check_pixels(a, pixel_positions, pixels, [](const std::int32_t*, int, int) { return false; });
  return run_inputs{dct, masks, call->dft_size};
}

}  // namespace host
}  // namespace tilvar
