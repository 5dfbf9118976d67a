// The one way a module runs its filter once every input is read and checked:
// create the output, carve the cell tables and the module's scratch from one
// block, fill the tables, run the filter, release, and only then turn a
// failed allocation or a filter that stopped into the module's error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "shared/filter_status.hpp"
#include "shared/host.hpp"
#include "shared/host_args.hpp"
#include "shared/scratch.hpp"

namespace tilvar {
namespace host {

// The checked inputs the runner reads besides the filter's view: the cell
// arrays whose data go into tables, and the grid side that the outOfMemory
// message names (0 for a module without a grid).
struct run_inputs {
  const mxArray* dct_matrices;
  const mxArray* sector_masks;
  std::int32_t dft_size;
};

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

// table[n-1] = the data of dct_matrices cell n-1, n = 1..f, as the readers
// checked them.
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

// The report of a filter that is not expected to stop.
struct never_stops {
  void operator()(const filter_status&) const {}
};

// Runs `filter(scratch, estimate)` for a call whose inputs are all read and
// checked into `view` (its rows, cols and h_max; its dct_cells and
// sector_cells are set here). `carve(arena&)` hands out the module's scratch
// regions. The filter returns nothing, or a filter_status; a status that is
// not ok goes to `stopped`, which raises the module's error for it.
//
// The output comes first so that a failure can still give it back: when the
// block cannot be allocated, or the filter stopped, the output is destroyed
// and the block is already free before the error is raised, so nothing is
// held when the host's error leaves the call.
template <class Size, class View, class Carve, class Filter, class Stopped = never_stops>
void run_filter(const call_args& a, Size sz, View& view, const run_inputs& in, mxArray* out[],
                Carve carve, Filter filter, Stopped stopped = Stopped{}) {
  const std::size_t f = static_cast<std::size_t>(sz.side());
  const std::size_t g = static_cast<std::size_t>(sz.area());
  const std::size_t h = static_cast<std::size_t>(sz.h_max());
  const std::size_t sector_count = 8 * h * h;

  out[0] = mxCreateDoubleMatrix(static_cast<mwSize>(view.rows), static_cast<mwSize>(view.cols),
                                mxREAL);
  double* estimate = mxGetPr(out[0]);
  filter_status status{true, 0};
  const bool allocated = with_scratch(
      [&](arena& ar) {
        const cell_tables tables = take_cell_tables(ar, f, sector_count);
        return std::make_pair(tables, carve(ar));
      },
      [&](const auto& regions) {
        const auto& [tables, scratch] = regions;
        fill_dct_table(tables.dct, in.dct_matrices, f);
        fill_mask_table(tables.sectors, in.sector_masks, sector_count, g);
        view.dct_cells = tables.dct;
        view.sector_cells = tables.sectors;
        if constexpr (std::is_void_v<decltype(filter(scratch, estimate))>) {
          filter(scratch, estimate);
        } else {
          status = filter(scratch, estimate);
        }
      });
  if (allocated && status.ok) return;

  mxDestroyArray(out[0]);
  out[0] = nullptr;
  if (!allocated) {
    if (in.dft_size != 0)
      fail(a, "outOfMemory", "the scratch memory for a %d x %d image with h_max %d and dft_size %d "
           "could not be allocated.", static_cast<int>(view.rows), static_cast<int>(view.cols),
           static_cast<int>(view.h_max), static_cast<int>(in.dft_size));
    fail(a, "outOfMemory", "the scratch memory for a %d x %d image with h_max %d could not be "
         "allocated.", static_cast<int>(view.rows), static_cast<int>(view.cols),
         static_cast<int>(view.h_max));
  }
  stopped(status);
  // A module's report raises its own error and does not return. Should a
  // filter stop where its module expects none, the call still ends with an
  // error, never with no output and no word.
  fail(a, "stopped", "the filter stopped at a shape of %d pixels that no check foresaw.",
       static_cast<int>(status.shape_size));
}

}  // namespace host
}  // namespace tilvar
