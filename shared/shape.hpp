// The adaptive shape of a reference pixel: its eight direction lengths, the
// sector masks they select, the union of those masks over the window clipped
// to the image, and the packing of the shape's samples into first-pass lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/numerics.hpp"
#include "shared/scratch.hpp"

namespace tilvar {

// Regions of the scratch block that describe the current shape. f = support
// side; work blocks and the mask hold f*f entries, the tables f.
struct shape_blocks {
  float* work_a;
  float* work_b;
  std::int32_t* line_lengths;
  std::int32_t* group_lengths;
  std::int32_t* group_cursor;
  std::uint8_t* shape_mask;
  float* line_buffer;  // f floats, 2f where a second image is transformed beside the
                       // first: one line's outputs before they are spread out
};

// Carves the shape's regions for the size; `images` (1 or 2) lines side by
// side in the line buffer.
template <class Size>
shape_blocks carve_shape_blocks(arena& a, Size sz, int images) {
  const std::size_t f = static_cast<std::size_t>(sz.side());
  const std::size_t g = static_cast<std::size_t>(sz.area());
  shape_blocks b{};
  b.work_a = a.take<float>(g);
  b.work_b = a.take<float>(g);
  b.line_lengths = a.take<std::int32_t>(f);
  b.group_lengths = a.take<std::int32_t>(f);
  b.group_cursor = a.take<std::int32_t>(f);
  b.shape_mask = a.take<std::uint8_t>(g);
  b.line_buffer = a.take<float>(static_cast<std::size_t>(images) * f);
  return b;
}

// Rows r0..r1 and columns c0..c1 of the window that lie inside the image.
// The entries cap the image sides so that a side plus h_max stays an int.
struct clipped_window {
  int r0, r1, c0, c1;
};

inline clipped_window clip_window(int k, int l, int h_max, int rows, int cols) {
  clipped_window w;
  w.r0 = k - h_max + 1 < 0 ? 0 : k - h_max + 1;
  w.r1 = k + h_max - 1 > rows - 1 ? rows - 1 : k + h_max - 1;
  w.c0 = l - h_max + 1 < 0 ? 0 : l - h_max + 1;
  w.c1 = l + h_max - 1 > cols - 1 ? cols - 1 : l + h_max - 1;
  return w;
}

// scale_values[s] = round_scalar(scale_set[s]). An entry that does not round
// into 32 bits (NaN, huge) becomes 0: no pixel may use it, and converting it
// would be undefined.
inline void fill_scale_values(std::int32_t* scale_values, const double* scale_set,
                              std::size_t count) {
  for (std::size_t s = 0; s < count; ++s)
    scale_values[s] = rounds_to_int32(scale_set[s]) ? round_scalar(scale_set[s]) : 0;
}

// h[p] = scale_values[byte(i + p*P) - 1] for the eight planes p.
inline void direction_lengths(std::int32_t h[8], const std::uint8_t* scale_indices,
                              std::size_t pixels, std::size_t i,
                              const std::int32_t* scale_values) {
  for (int p = 0; p < 8; ++p) h[p] = scale_values[scale_indices[i + p * pixels] - 1];
}

// Cell of sector s (0..7): it takes the lengths a = h[(s+4) mod 8] and
// b = h[(s+5) mod 8]; cell (a, b, s+1) of an h_max x h_max x 8 cell array.
inline std::ptrdiff_t sector_cell_index(int s, const std::int32_t h[8], int h_max) {
  const std::ptrdiff_t a = h[(s + 4) % 8];
  const std::ptrdiff_t b = h[(s + 5) % 8];
  const std::ptrdiff_t hm = h_max;
  return s * hm * hm + hm * (b - 1) + (a - 1);
}

// The eight masks that lengths h select, from the table of every mask cell.
inline void select_sectors(const std::uint8_t* sectors[8], const std::uint8_t* const* cells,
                           const std::int32_t h[8], int h_max) {
  for (int s = 0; s < 8; ++s) sectors[s] = cells[sector_cell_index(s, h, h_max)];
}

// The orientation test on the raw scale indices of planes 0, 2, 4 and 6:
// d = byte0 + byte4 - byte2 - byte6. Lines are window columns when d < 0,
// or d <= 0 where a tie gives columns.
inline bool columns_first(const std::uint8_t* scale_indices, std::size_t pixels, std::size_t i,
                          bool tie_gives_columns) {
  const int d = int{scale_indices[i]} + int{scale_indices[i + 4 * pixels]} -
                int{scale_indices[i + 2 * pixels]} - int{scale_indices[i + 6 * pixels]};
  return tie_gives_columns ? d <= 0 : d < 0;
}

// How a module builds its shapes.
struct shape_rules {
  // shape_mask holds the OR of the eight mask bytes instead of 255.
  bool mask_holds_or;
  // Sums take the double sample: sum = single(double(sum) + sample). Otherwise
  // the single-precision sample is added in single precision.
  bool widened_sums;
};

// What build_shape found. m = shape_size, D = max_line_length.
struct shape_info {
  int m;
  int D;
  bool columns_first;
  clipped_window window;
  float sum;         // running sum of the samples, in scan order
  float second_sum;  // the same for the second image, when one is packed
};

// A second image packed beside the first at the same indices (the pilot).
struct second_image {
  const double* samples;
  float* work_a;
};

// Clears the packed block (and the second image's), the line and group
// lengths and the group cursors before a shape is packed.
template <class Size>
void clear_packing(Size sz, const shape_blocks& b, const second_image* second) {
  const int f = sz.side();
  const int g = sz.area();
  for (int n = 0; n < g; ++n) b.work_a[n] = 0.0f;
  if (second != nullptr)
    for (int n = 0; n < g; ++n) second->work_a[n] = 0.0f;
  for (int j = 0; j < f; ++j) {
    b.line_lengths[j] = 0;
    b.group_lengths[j] = 0;
    b.group_cursor[j] = 0;
  }
}

// Builds the shape of reference pixel (k, l) from the eight selected sector
// masks and packs its samples into work_a in line layout (sample q of line j at
// f*j + q). Clears work_a, the mask and the three tables first. The scan runs
// over window columns (outer) and rows (inner); line j is window column j when
// columns_first is set, window row j otherwise.
template <class Size>
shape_info build_shape(Size sz, const shape_blocks& b, const std::uint8_t* const sectors[8],
                       const double* image, int rows, int cols, int k, int l,
                       bool columns_first, shape_rules rules,
                       const second_image* second = nullptr) {
  const int h = sz.h_max();
  const int f = sz.side();
  const int g = sz.area();
  for (int n = 0; n < g; ++n) b.shape_mask[n] = 0;
  clear_packing(sz, b, second);

  const clipped_window win = clip_window(k, l, h, rows, cols);
  // The sums and counts live in locals: stores into the blocks could alias
  // the returned description and keep them in memory.
  float sum = 0.0f;
  float second_sum = 0.0f;
  int m = 0;
  int D = 0;
  const std::size_t M = static_cast<std::size_t>(rows);
  for (int c = win.c0; c <= win.c1; ++c) {
    const int cc = c - l + h - 1;
    for (int r = win.r0; r <= win.r1; ++r) {
      const int rr = r - k + h - 1;
      const int w = rr + f * cc;
      const std::uint8_t inside = sectors[0][w] | sectors[1][w] | sectors[2][w] | sectors[3][w] |
                                  sectors[4][w] | sectors[5][w] | sectors[6][w] | sectors[7][w];
      if (inside == 0) continue;
      b.shape_mask[w] = rules.mask_holds_or ? inside : 255;
      const int j = columns_first ? cc : rr;
      const int slot = f * j + b.line_lengths[j];
      const std::size_t e = static_cast<std::size_t>(r) + M * static_cast<std::size_t>(c);
      const double x = image[e];
      b.work_a[slot] = static_cast<float>(x);
      sum = rules.widened_sums ? add_rounded(sum, x) : sum + static_cast<float>(x);
      if (second != nullptr) {
        const double y = second->samples[e];
        second->work_a[slot] = static_cast<float>(y);
        second_sum = rules.widened_sums ? add_rounded(second_sum, y)
                                        : second_sum + static_cast<float>(y);
      }
      const int n = ++b.line_lengths[j];
      if (n > D) D = n;
      ++m;
    }
  }
  return shape_info{m, D, columns_first, win, sum, second_sum};
}

// Subtracts `mean` in single precision from every packed sample of `block`
// (line layout, the lines as long as line_lengths says).
template <class Size>
void centre_lines(Size sz, const std::int32_t* line_lengths, float* block, float mean) {
  const int f = sz.side();
  for (int j = 0; j < f; ++j) {
    float* line = block + f * j;
    for (int q = 0; q < line_lengths[j]; ++q) line[q] = line[q] - mean;
  }
}

// The mean of m samples from their single-precision sum, as tilvar_hard and
// the coloured modules form it: the sum widened to double, divided by m in
// double, rounded once to single precision. (tilvar_shrink divides in single
// precision.) m = 0 gives NaN, which no pixel receives.
inline float mean_in_double(float sum, int m) {
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(m));
}

// The shape's mean, subtracted in single precision from every packed sample.
template <class Size>
float remove_shape_mean(Size sz, const shape_blocks& b, const shape_info& info) {
  const float mean = mean_in_double(info.sum, info.m);
  centre_lines(sz, b.line_lengths, b.work_a, mean);
  return mean;
}

}  // namespace tilvar
