// Reading and checking the inputs both coloured-noise modules share, on the
// host layer of shared/host.hpp. Everything is checked before anything is
// allocated; a violation raises "tilvar:<module>:<what>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "shared/host.hpp"
#include "shared/scratch.hpp"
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

// The cell arrays whose data go into tables once the scratch block exists.
struct coloured_tables {
  const mxArray* dct;
  const mxArray* masks;
  std::size_t f;             // dct_table entries
  std::size_t sector_count;  // 8*h_max^2
};

struct table_regions {
  const double** dct_table;
  const std::uint8_t** sector_table;
};

// Reads and checks the shared inputs into `call` (tables not yet filled).
inline coloured_tables read_coloured_call(const call_args& a, const coloured_args& pos,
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
  const std::size_t hm = static_cast<std::size_t>(h_max);
  return coloured_tables{dct, masks, f, 8 * hm * hm};
}

inline table_regions carve_tables(arena& ar, const coloured_tables& t) {
  table_regions r;
  r.dct_table = ar.take<const double*>(t.f);
  r.sector_table = ar.take<const std::uint8_t*>(t.sector_count);
  return r;
}

inline void fill_tables(const table_regions& r, const coloured_tables& t, coloured_call* call) {
  fill_dct_table(r.dct_table, t.dct, t.f);
  fill_mask_table(r.sector_table, t.masks, t.sector_count, t.f * t.f);
  call->dct_cells = r.dct_table;
  call->sector_cells = r.sector_table;
}

// Creates the output, then runs filter(scratch, estimate) with the tables
// and the coloured scratch carved from one block, and returns the filter's
// status. The output comes first so that a failure can still give it back: a
// block that cannot be allocated gives it back and raises outOfMemory; a
// status that is not ok gives it back and goes to the caller to report.
// Either way nothing is held any more when the error is raised.
template <class Size, class Filter>
filter_status run_coloured_filter(const call_args& a, Size sz, const coloured_tables& tables,
                                  coloured_call* call, mxArray* out[], Filter filter) {
  out[0] = mxCreateDoubleMatrix(static_cast<mwSize>(call->rows), static_cast<mwSize>(call->cols),
                                mxREAL);
  double* estimate = mxGetPr(out[0]);
  filter_status status{true, 0};
  const bool ran = with_scratch(
      [&](arena& ar) {
        const table_regions t = carve_tables(ar, tables);
        return std::make_pair(t, carve_coloured_scratch(ar, sz, *call));
      },
      [&](const auto& regions) {
        fill_tables(regions.first, tables, call);
        status = filter(regions.second, estimate);
      });
  if (ran && status.ok) return status;
  mxDestroyArray(out[0]);
  out[0] = nullptr;
  if (!ran)
    fail(a, "outOfMemory", "the scratch memory for a %d x %d image with h_max %d and dft_size %d "
         "could not be allocated.", static_cast<int>(call->rows), static_cast<int>(call->cols),
         static_cast<int>(call->h_max), static_cast<int>(call->dft_size));
  return status;
}

}  // namespace host
}  // namespace tilvar
