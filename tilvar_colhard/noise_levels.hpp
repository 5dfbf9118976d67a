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
// Nothing here allocates: every buffer is a region of the caller's scratch
// block, and nothing is kept between calls.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dft/dft2_half.hpp"
#include "shared/numerics.hpp"
#include "shared/sa_dct.hpp"
#include "shared/shape.hpp"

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

// re^2 + im^2 of a spectrum value, every operation in single precision.
inline float squared_magnitude(float re, float im) { return re * re + im * im; }

// The noise level of what dft_in holds, which is zero outside its top-left
// corner x corner cells. The half spectrum keeps rows k1 = 0..N/2; every
// other row k1 is the mirror of row N - k1 (the same energy against a
// spectrum with the same symmetry), so a row whose mirror is not computed
// weighs 2 and a row that is its own mirror (k1 = 0, and k1 = N/2 for an even
// N) weighs 1. For an odd N that makes rows 1..(N-1)/2 weigh 2, and N = 1
// counts row 0 once. The energy is summed in double over k2 outside and k1
// inside, in increasing order; a weight of 2 doubles P in double first. Only
// the level, sqrt(E / N^2) times noise_sigma in double, is rounded.
// Overwrites dft_half and dft_out.
template <transform_path Path = transform_path::by_size>
float basis_noise_std(const noise_grid& grid, int corner) {
  const int N = grid.dft_size;
  if (Path == transform_path::table)
    dft2_half_table(grid.dft_in, grid.dft_half, grid.dft_out, N, grid.exp_table, corner);
  else
    dft2_half(grid.dft_in, grid.dft_half, grid.dft_out, N, grid.exp_table, corner);
  const std::size_t n = static_cast<std::size_t>(N);
  const int g = N / 2;
  const bool own_mirror_last = N % 2 == 0 && g >= 1;
  const int last_doubled = own_mirror_last ? g - 1 : g;
  const auto term = [&](double weighted_p, std::size_t k1, std::size_t k2) {
    const float* u = grid.dft_out + 2 * (n * k1 + k2);  // U(k1, k2)
    return weighted_p * static_cast<double>(squared_magnitude(u[0], u[1]));
  };
  double energy = 0.0;
  for (std::size_t k2 = 0; k2 < n; ++k2) {
    const double* P = grid.noise_psd + n * k2;  // P(k1, k2) at P[k1]
    energy += term(P[0], 0, k2);
    for (int k1 = 1; k1 <= last_doubled; ++k1) energy += term(2.0 * P[k1], k1, k2);
    if (own_mirror_last) energy += term(P[g], g, k2);
  }
  const double side = static_cast<double>(N);
  return static_cast<float>(square_root(energy / (side * side)) * grid.noise_sigma);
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

}  // namespace noise_detail

// coef_noise_std[Q] for every group-layout index Q of the shape: 0 where the
// coefficient is exactly 0 (+0 or -0: no transform runs), else the level of
// Q's basis image (a NaN coefficient is not 0, and its level depends on the
// shape alone). The blocks' line_lengths, group_lengths (as sa_dct_forward
// left them) and mask, the shape's description (its longest line D and its
// orientation) and the DCT matrices describe the shape; the coefficients are
// only read. Proportional alignment, as the coloured-noise modules use.
//
// With finite matrices the basis images are formed directly on the grid
// (place_unit_basis_image). Otherwise the inverse passes run in full, which
// carries a NaN or infinity the way the passes do: the unit coefficient in
// the first f*f floats of dft_in (in the role of the coefficient block), the
// image formed in work_a with group_cursor as the inverse's cursor. work_a,
// group_cursor and dft_in may be left changed.
template <class Size, transform_path Path = transform_path::by_size>
void compute_coef_noise_std(Size sz, const shape_blocks& b, const shape_info& shape,
                            const double* const* dct, const float* coefficients,
                            const noise_grid& grid, float* coef_noise_std) {
  const int f = sz.side();
  const int g = sz.area();
  const int N = grid.dft_size;
  bool prepared = false, direct = true;
  for (int Q = 0; Q < g; ++Q) {
    if (is_zero(coefficients[Q])) {
      coef_noise_std[Q] = 0.0f;
      continue;
    }
    if (!prepared) {
      // From here on the grid is all zero between two transforms.
      noise_detail::clear(grid.dft_in, static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
      direct = noise_detail::used_matrices_finite(sz, b, shape.D, dct);
      if (!direct) noise_detail::clear(b.work_a, static_cast<std::size_t>(g));
      prepared = true;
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
}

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

}  // namespace tilvar
