// Noise levels of a shape's SA-DCT coefficients and of its mean, for noise of
// a given power spectrum; shared by both coloured-noise modules.
//
// The level of a coefficient is the noise energy of its basis image: the
// image (the inverse passes run on a unit coefficient) is laid on a
// zero-padded N x N grid, transformed, and its squared magnitudes are summed
// against the spectrum. The mean's level comes from the shape's normalised
// indicator in the same way.
//
// The grid (N >= support side f) holds a basis image only in its top-left
// f x f corner. The transforms skip the zero rest, and after each transform
// only that corner is cleared again; none of this changes a result bit.
// Where the call has lanes, the basis images of a shape (and its indicator)
// are transformed side by side, one per lane of a vector form's registers,
// each lane performing the scalar operations in their order.
// Nothing here allocates: every buffer is a region of the caller's scratch
// block, and nothing is kept between calls.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dft/dft2_half.hpp"
#include "dft/fft32.hpp"
#include "kernels/level_lanes.hpp"
#include "shared/numerics.hpp"
#include "shared/sa_dct.hpp"
#include "shared/scratch.hpp"
#include "shared/shape.hpp"
#include "shared/vector_form.hpp"

namespace tilvar {

// The call's noise spectrum and the transform regions of its scratch block.
struct noise_grid {
  int dft_size;             // N, at least the support side
  const double* noise_psd;  // N*N, P(k1, k2) at k1 + N*k2; only rows k1 <= N/2 are read
  double noise_sigma;       // multiplies every level, with its sign
  const float* exp_table;   // 2*N*N floats when N is not 32; unused (may be null) at 32
  float* dft_in;            // N*N, cell (a, b) at a + N*b
  float* dft_half;          // 2*N*(N/2 + 1)
  float* dft_out;           // 2*(N/2 + 1)*N
};

// How a grid is transformed: by the service, which takes the unrolled path
// for N = 32 and the table otherwise; or always by the table (then exp_table
// must be there), so that the tests can set the two paths side by side.
enum class transform_path { by_size, table };

// A coefficient of a shape by its place in the first pass: coefficient
// `coef` of line `line`.
struct line_coefficient {
  std::int32_t line;
  std::int32_t coef;
};

// The regions and kernels that give the levels of several basis images at
// once, one per lane (kernels/level_lanes.hpp). in, half and out hold
// level_region_floats(...) floats per lane; cells and members (f*f entries
// each) describe the current shape: the grid cell of every pixel in line
// layout, and the first-pass coefficient at every group position.
struct noise_lanes {
  const level_kernels* kernels;  // null: one grid at a time
  float* in;
  float* half;
  float* out;
  std::int32_t* cells;
  line_coefficient* members;
};

// The most a call's scratch block gives the lanes: a grid side whose buffers
// would take more (large table grids of large shapes) takes one grid at a
// time instead.
constexpr std::size_t max_level_lane_bytes = std::size_t{4} << 20;

// Whether a grid side takes the unrolled kernels on a path.
template <transform_path Path>
constexpr bool takes_unrolled(int dft_size) {
  return Path == transform_path::by_size && dft_size == 32;
}

// The lanes the kernels give the path of a grid side.
inline int path_lanes(const level_kernels& kernels, bool unrolled) {
  return unrolled ? kernels.unrolled_lanes : kernels.table_lanes;
}

// The bytes the lanes of `kernels` take for a grid side and support side.
template <transform_path Path = transform_path::by_size>
std::size_t level_lane_bytes(const level_kernels& kernels, int dft_size, int side) {
  const bool unrolled = takes_unrolled<Path>(dft_size);
  const level_floats f = level_region_floats(dft_size, side, unrolled);
  const std::size_t area = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  return (f.in + f.half + f.out) * static_cast<std::size_t>(path_lanes(kernels, unrolled)) *
             sizeof(float) +
         area * (sizeof(std::int32_t) + sizeof(line_coefficient));
}

// The lanes' regions of a call with grid side dft_size, for the vector form
// `form`; none (null kernels) where the build has no vector kernels or where
// they would take more than max_level_lane_bytes.
template <transform_path Path = transform_path::by_size, class Size>
noise_lanes carve_noise_lanes(arena& a, Size sz, int dft_size, vector_form form) {
  noise_lanes lanes{};
  const level_kernels* kernels = level_kernels_of(form);
  if (kernels == nullptr ||
      level_lane_bytes<Path>(*kernels, dft_size, sz.side()) > max_level_lane_bytes)
    return lanes;
  const bool unrolled = takes_unrolled<Path>(dft_size);
  const level_floats per_lane = level_region_floats(dft_size, sz.side(), unrolled);
  const std::size_t W = static_cast<std::size_t>(path_lanes(*kernels, unrolled));
  const std::size_t area = static_cast<std::size_t>(sz.area());
  lanes.kernels = kernels;
  lanes.in = a.take<float>(per_lane.in * W);
  lanes.half = a.take<float>(per_lane.half * W);
  lanes.out = a.take<float>(per_lane.out * W);
  lanes.cells = a.take<std::int32_t>(area);
  lanes.members = a.take<line_coefficient>(area);
  return lanes;
}

namespace fft_detail {

// The level computation with one lane, the scalar path: the same source as
// every vector form's lanes.
TILVAR_FFT_INLINE double lane_value(wide v, int) { return v; }
#include "kernels/level_lanes.inc"

}  // namespace fft_detail

// The noise level of what dft_in holds, which is zero outside its top-left
// corner x corner cells. The half spectrum keeps rows k1 = 0..N/2; every
// other row k1 is the mirror of row N - k1 (the same energy against a
// spectrum with the same symmetry), so a row whose mirror is not computed
// weighs 2 and a row that is its own mirror (k1 = 0, and k1 = N/2 for an even
// N) weighs 1. For an odd N that makes rows 1..(N-1)/2 weigh 2, and N = 1
// counts row 0 once. The energy is summed in double over k2 outside and k1
// inside, in increasing order; a weight of 2 doubles P in double first. Only
// the level, sqrt(E / N^2) times noise_sigma in double, is rounded
// (kernels/level_lanes.inc). The transform is that of dft2_half, with
// dft_half and dft_out as its buffers: the unrolled kernels at N = 32, the
// table's sums otherwise, which are consumed as they are formed.
template <transform_path Path = transform_path::by_size>
float basis_noise_std(const noise_grid& grid, int corner) {
  const int N = grid.dft_size;
  const lane_grids one{N,           grid.noise_psd, grid.noise_sigma, grid.exp_table, grid.dft_in,
                       N,           corner,         grid.dft_half,    grid.dft_out};
  float level;
  if (takes_unrolled<Path>(N))
    fft_detail::unrolled_levels(one, &level);
  else
    fft_detail::table_levels(one, &level);
  return level;
}

// The grid cell of shape pixel w (window index) on first-pass line j: the
// line index is the contiguous coordinate and the pixel's window position
// along the line (not its packed position: gaps inside a line stay gaps) the
// outer one. Lines that are window rows lay the shape on the grid as it lies
// in the window; lines that are window columns lay it transposed. Cells (a, b)
// with a or b >= f are never written.
template <class Size>
std::size_t grid_cell(Size sz, int j, int w, bool columns_first, int dft_size) {
  const int f = sz.side();
  const int pos = columns_first ? w - f * j : (w - j) / f;
  return static_cast<std::size_t>(j) +
         static_cast<std::size_t>(dft_size) * static_cast<std::size_t>(pos);
}

// Lays values in line layout (value k of line j at f*j + k) on the grid:
// along each line, the k-th window position inside the shape receives value
// k.
template <class Size>
void place_on_dft_grid(Size sz, const std::int32_t* line_lengths, const std::uint8_t* shape_mask,
                       bool columns_first, const float* values, float* dft_in, int dft_size) {
  const int f = sz.side();
  for (int j = 0; j < f; ++j) {
    const float* line = values + f * j;
    walk_line(sz, shape_mask, columns_first, j, line_lengths[j], [&](int w, int k) {
      dft_in[grid_cell(sz, j, w, columns_first, dft_size)] = line[k];
    });
  }
}

namespace noise_detail {

inline void clear(float* p, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) p[i] = 0.0f;
}

// Clears the top-left f x f cells of the grid, the only ones ever written.
inline void clear_corner(float* dft_in, int dft_size, int f) {
  const std::size_t n = static_cast<std::size_t>(dft_size);
  for (std::size_t b = 0; b < static_cast<std::size_t>(f); ++b)
    clear(dft_in + n * b, static_cast<std::size_t>(f));
}

// Whether every matrix that the shape's lines and groups use is finite.
template <class Size>
bool used_matrices_finite(Size sz, const shape_blocks& b, int D, const double* const* dct) {
  const int f = sz.side();
  for (int n = 1; n <= f; ++n) {
    bool used = false;
    for (int j = 0; j < f && !used; ++j)
      used = b.line_lengths[j] == n || (j < D && b.group_lengths[j] == n);
    if (!used) continue;
    const double* T = dct[n - 1];
    for (int i = 0; i < n * n; ++i)
      if (!std::isfinite(T[i])) return false;
  }
  return true;
}

// The basis image of the unit coefficient at group-layout index Q, laid on
// the (zero) grid, for finite matrices. The inverse passes of a unit
// coefficient are mostly products with zeros: after the transposed second
// pass only Q's group t is nonzero, its member e holding T_k(e*, e) rounded
// (Q = f t + e*, k the group's length); the ungrouping gives each line at
// most one nonzero, at the position q it sent to group t; and the transposed
// first pass turns that line into single(v T_n(q, i)). Under the
// accumulation rule every other term adds a zero, which changes no value
// (only, at most, the sign of a zero), so these are the values of the full
// passes. A Q that is no group position has an all-zero basis image.
template <class Size>
void place_unit_basis_image(Size sz, const shape_blocks& b, const shape_info& shape,
                            const double* const* dct, int Q, float* dft_in, int dft_size) {
  const int f = sz.side();
  const int D = shape.D;
  const int t = Q / f, unit = Q % f;
  if (t >= D || unit >= b.group_lengths[t]) return;
  const int k = b.group_lengths[t];
  const double* Tk = dct[k - 1];
  for (int j = 0, e = 0; j < f; ++j) {
    const int n = b.line_lengths[j];
    if (n == 0) continue;
    const int q = (t * n + D - 1) / D;  // the only coefficient of the line that can land in group t
    if (q >= n || group_index(q, n, D, true) != t) continue;
    const float v = accumulate_first(1.0f, Tk[unit + k * e++]);
    const double* Tq = dct[n - 1] + q;  // T_n(q, i) at Tq[n*i]
    walk_line(sz, b.shape_mask, shape.columns_first, j, n, [&](int w, int i) {
      dft_in[grid_cell(sz, j, w, shape.columns_first, dft_size)] = accumulate_first(v, Tq[n * i]);
    });
  }
}

// Describes the shape for the lanes of W grids: the float (a + stride*b)*W
// of every pixel's cell in lane 0, in line layout, and the first-pass
// coefficient of every group position, in group layout, as sa_dct_forward
// grouped them (the lines in increasing order). False, with nothing to rely
// on, when a line's mask holds fewer pixels than its length. group_cursor
// counts and is left 0.
template <class Size>
bool describe_shape(Size sz, const shape_blocks& b, const shape_info& shape, int stride, int W,
                    const noise_lanes& lanes) {
  const int f = sz.side();
  for (int j = 0; j < f; ++j) {
    const int n = b.line_lengths[j];
    std::int32_t* cells = lanes.cells + f * j;
    const int found = walk_line(sz, b.shape_mask, shape.columns_first, j, n, [&](int w, int k) {
      cells[k] = static_cast<std::int32_t>(grid_cell(sz, j, w, shape.columns_first, stride)) * W;
    });
    if (found != n) return false;
  }
  std::int32_t* count = b.group_cursor;
  for (int t = 0; t < f; ++t) count[t] = 0;
  for (int j = 0; j < f; ++j)
    for (int q = 0; q < b.line_lengths[j]; ++q) {
      const int t = group_index(q, b.line_lengths[j], shape.D, true);
      lanes.members[f * t + count[t]++] = line_coefficient{j, q};
    }
  for (int t = 0; t < f; ++t) count[t] = 0;
  return true;
}

// The basis images (place_unit_basis_image) of `run` consecutive
// coefficients of group t, units unit .. unit + run - 1, in as many
// consecutive lanes from `lane` on, from the shape's description. A grid
// cell's lanes are adjacent, so each pixel's values are written together.
template <class Size>
void place_group_run(Size sz, const shape_blocks& b, const double* const* dct, int t, int unit,
                     int run, const noise_lanes& lanes, int lane) {
  const int f = sz.side();
  const int k = b.group_lengths[t];
  const double* Tk = dct[k - 1];
  float* in = lanes.in + lane;
  double v[max_level_lanes];  // the units' values after the second pass, widened
  for (int e = 0; e < k; ++e) {
    const line_coefficient c = lanes.members[f * t + e];
    const int n = b.line_lengths[c.line];
    for (int r = 0; r < run; ++r)
      v[r] = static_cast<double>(accumulate_first(1.0f, Tk[unit + r + k * e]));
    const double* Tq = dct[n - 1] + c.coef;  // T_n(q, i) at Tq[n*i]
    const std::int32_t* cells = lanes.cells + f * c.line;
    for (int i = 0; i < n; ++i) {
      const double T = Tq[n * i];
      float* cell = in + cells[i];
      for (int r = 0; r < run; ++r) cell[r] = static_cast<float>(v[r] * T);
    }
  }
}

// The normalised indicator of the shape (compute_dc_noise_std's grid) in
// lane `lane`.
template <class Size>
void place_indicator_in_lane(Size sz, const shape_blocks& b, const shape_info& shape,
                             const noise_lanes& lanes, int lane) {
  const int f = sz.side();
  const double shape_size = static_cast<double>(static_cast<std::uint32_t>(shape.m));
  const float v = static_cast<float>(1.0 / square_root(shape_size));
  float* in = lanes.in + lane;
  for (int j = 0; j < f; ++j) {
    const std::int32_t* cells = lanes.cells + f * j;
    for (int i = 0; i < b.line_lengths[j]; ++i) in[cells[i]] = v;
  }
}

// The grids of one batch: lane l holds the basis image of coefficient
// jobs[l], or the mean's indicator where jobs[l] is `mean`.
struct lane_batch {
  static constexpr int mean = -1;
  int jobs[max_level_lanes];
  int count;
};

// The levels of every nonzero coefficient from `first` on, and the mean's
// when dc_noise_std is not null (in the first lane), for finite matrices, in
// batches of as many grids as the path has lanes; a last batch that is not
// full leaves its other lanes zero and their levels unused. On the unrolled
// path each batch's levels come out of the next batch's step (or the closing
// weighing), its squared magnitudes waiting in the other half of `out`.
// False, with nothing computed, where the shape's lines do not match its
// mask.
template <transform_path Path, class Size>
bool levels_in_lanes(Size sz, const shape_blocks& b, const shape_info& shape,
                     const double* const* dct, const float* coefficients, const noise_grid& grid,
                     const noise_lanes& lanes, int first, float* coef_noise_std,
                     float* dc_noise_std) {
  const int f = sz.side();
  const int g = sz.area();
  const level_kernels& kernels = *lanes.kernels;
  const bool unrolled = takes_unrolled<Path>(grid.dft_size);
  const int W = path_lanes(kernels, unrolled);
  const int stride = unrolled ? unrolled_stride(f) : f;
  // The f rows of every lane's grid: one block, cleared after each batch.
  const std::size_t grid_floats = static_cast<std::size_t>(stride) *
                                  static_cast<std::size_t>(f) * static_cast<std::size_t>(W);
  if (!describe_shape(sz, b, shape, stride, W, lanes)) return false;
  lane_grids many{grid.dft_size, grid.noise_psd, grid.noise_sigma, grid.exp_table, lanes.in,
                  stride,        f,              lanes.half,       lanes.out};
  const std::size_t squares = unrolled_squares * static_cast<std::size_t>(W);  // one batch's
  clear(lanes.in, grid_floats);
  lane_batch now{}, earlier{};  // earlier: transformed, not yet weighed
  float levels[max_level_lanes];
  const auto deliver = [&](const lane_batch& done) {
    for (int l = 0; l < done.count; ++l) {
      if (done.jobs[l] == lane_batch::mean)
        *dc_noise_std = levels[l];
      else
        coef_noise_std[done.jobs[l]] = levels[l];
    }
  };
  // Lays the batch's grids in their lanes: runs of consecutive coefficients
  // of one group (the usual case) together.
  const auto place = [&]() {
    for (int l = 0; l < now.count;) {
      const int Q = now.jobs[l];
      if (Q == lane_batch::mean) {
        place_indicator_in_lane(sz, b, shape, lanes, l++);
        continue;
      }
      const int t = Q / f, unit = Q % f;
      if (t >= shape.D || unit >= b.group_lengths[t]) {  // no group position: a zero image
        ++l;
        continue;
      }
      int run = 1;
      while (l + run < now.count && now.jobs[l + run] == Q + run &&
             unit + run < b.group_lengths[t])
        ++run;
      place_group_run(sz, b, dct, t, unit, run, lanes, l);
      l += run;
    }
  };
  const auto run = [&]() {
    place();
    if (unrolled) {
      float* const other = many.out == lanes.out ? lanes.out + squares : lanes.out;
      kernels.unrolled(many, earlier.count > 0 ? other : nullptr, levels);
      if (earlier.count > 0) deliver(earlier);
      earlier = now;
      many.out = other;
    } else {
      kernels.table(many, levels);
      deliver(now);
    }
    clear(lanes.in, grid_floats);
    now.count = 0;
  };
  if (dc_noise_std != nullptr) now.jobs[now.count++] = lane_batch::mean;
  for (int Q = first; Q < g; ++Q) {
    if (is_zero(coefficients[Q])) {
      coef_noise_std[Q] = 0.0f;
      continue;
    }
    now.jobs[now.count++] = Q;
    if (now.count == W) run();
  }
  if (now.count > 0) run();
  if (earlier.count > 0) {
    // The step that transformed it left its squares where `many.out` no
    // longer points.
    kernels.weigh(many, many.out == lanes.out ? lanes.out + squares : lanes.out, levels);
    deliver(earlier);
  }
  return true;
}

}  // namespace noise_detail

// dc_noise_std: the level of the shape's normalised indicator, the value
// float(1 / sqrt(shape_size)) at every pixel of the shape, laid on the grid
// like the basis images: window pixel (rr, cc) at cell (rr, cc), or (cc, rr)
// when the lines are columns. Overwrites dft_in, dft_half and dft_out. An
// empty shape leaves the grid zero and gets level 0 (times noise_sigma).
template <class Size, transform_path Path = transform_path::by_size>
float compute_dc_noise_std(Size sz, const std::uint8_t* shape_mask, const shape_info& shape,
                           const noise_grid& grid) {
  const int f = sz.side();
  const std::size_t n = static_cast<std::size_t>(grid.dft_size);
  noise_detail::clear(grid.dft_in, n * n);
  const double shape_size = static_cast<double>(static_cast<std::uint32_t>(shape.m));
  const float v = static_cast<float>(1.0 / square_root(shape_size));
  for (std::size_t cc = 0; cc < static_cast<std::size_t>(f); ++cc)
    for (std::size_t rr = 0; rr < static_cast<std::size_t>(f); ++rr)
      if (shape_mask[rr + static_cast<std::size_t>(f) * cc] != 0)
        grid.dft_in[shape.columns_first ? cc + n * rr : rr + n * cc] = v;
  return basis_noise_std<Path>(grid, f);
}

// coef_noise_std[Q] for every group-layout index Q of the shape: 0 where the
// coefficient is exactly 0 (+0 or -0: no transform runs), else the level of
// Q's basis image (a NaN coefficient is not 0, and its level depends on the
// shape alone); and, when dc_noise_std is not null, the mean's level
// (compute_dc_noise_std) with them. The blocks' line_lengths, group_lengths
// (as sa_dct_forward left them) and mask, the shape's description (its
// longest line D and its orientation) and the DCT matrices describe the
// shape; the coefficients are only read. Proportional alignment, as the
// coloured-noise modules use.
//
// With finite matrices the basis images are formed directly on the grid
// (place_unit_basis_image), several side by side in the lanes when there are
// lanes, one at a time on dft_in otherwise; every lane gives the bits of the
// one-at-a-time path. With a matrix that is not finite the inverse passes run
// in full, which carries a NaN or infinity the way the passes do: the unit
// coefficient in the first f*f floats of dft_in (in the role of the
// coefficient block), the image formed in work_a with group_cursor as the
// inverse's cursor. work_a, group_cursor and dft_in may be left changed.
template <class Size, transform_path Path = transform_path::by_size>
void compute_noise_levels(Size sz, const shape_blocks& b, const shape_info& shape,
                          const double* const* dct, const float* coefficients,
                          const noise_grid& grid, const noise_lanes* lanes, float* coef_noise_std,
                          float* dc_noise_std) {
  const int f = sz.side();
  const int g = sz.area();
  const int N = grid.dft_size;
  int first = 0;
  for (; first < g && is_zero(coefficients[first]); ++first) coef_noise_std[first] = 0.0f;
  const bool direct = first < g && noise_detail::used_matrices_finite(sz, b, shape.D, dct);
  if (direct && lanes != nullptr && lanes->kernels != nullptr &&
      noise_detail::levels_in_lanes<Path>(sz, b, shape, dct, coefficients, grid, *lanes, first,
                                          coef_noise_std, dc_noise_std))
    return;
  if (first < g) {
    // From here on the grid is all zero between two transforms.
    noise_detail::clear(grid.dft_in, static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
    if (!direct) noise_detail::clear(b.work_a, static_cast<std::size_t>(g));
  }
  for (int Q = first; Q < g; ++Q) {
    if (is_zero(coefficients[Q])) {
      coef_noise_std[Q] = 0.0f;
      continue;
    }
    if (direct) {
      noise_detail::place_unit_basis_image(sz, b, shape, dct, Q, grid.dft_in, N);
    } else {
      for (int t = 0; t < f; ++t) b.group_cursor[t] = 0;
      grid.dft_in[Q] = 1.0f;
      sa_dct_inverse_lines(sz, b, shape, dct, true, grid.dft_in);
      // The inverse leaves the lines (and, off the group positions, the
      // unit) in the coefficient role's f*f floats.
      noise_detail::clear(grid.dft_in, static_cast<std::size_t>(g));
      place_on_dft_grid(sz, b.line_lengths, b.shape_mask, shape.columns_first, b.work_a,
                        grid.dft_in, N);
    }
    coef_noise_std[Q] = basis_noise_std<Path>(grid, f);
    noise_detail::clear_corner(grid.dft_in, N, f);
  }
  if (dc_noise_std != nullptr)
    *dc_noise_std = compute_dc_noise_std<Size, Path>(sz, b.shape_mask, shape, grid);
}

// The coefficients' levels alone (compute_noise_levels).
template <class Size, transform_path Path = transform_path::by_size>
void compute_coef_noise_std(Size sz, const shape_blocks& b, const shape_info& shape,
                            const double* const* dct, const float* coefficients,
                            const noise_grid& grid, float* coef_noise_std,
                            const noise_lanes* lanes = nullptr) {
  compute_noise_levels<Size, Path>(sz, b, shape, dct, coefficients, grid, lanes, coef_noise_std,
                                   nullptr);
}

}  // namespace tilvar
