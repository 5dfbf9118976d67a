// The harness that holds the size-specialised routines of all four modules
// to the run-time-size body, bit for bit, under every vector form this
// processor runs: the body is the reference every routine must equal. Each
// module runs its variants (the white-noise modules' two argument lists, the
// coloured modules' unrolled and table grids) on its realistic image, and
// again on a small image on which the shapes of the longest lengths, with
// lines as long as the support side, and whole squares lie inside the image.
// Each module's sizes are compiled in a test file of their own
// (fixed_size_<module>_test.cpp), so that they compile side by side.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "tilvar_colhard/colhard_filter.hpp"
#include "tilvar_colshrink/colshrink_filter.hpp"
#include "tilvar_hard/hard_filter.hpp"
#include "tilvar_shrink/shrink_filter.hpp"
#include "unit/vector_forms.hpp"

namespace fixed_size_harness {

using tilvar::fixed_size;
using tilvar::runtime_size;
using tilvar::vector_form;

// The 32-bit build's unit tests run under an emulator, some forty times
// slower: there every module keeps to its realistic image, and the coloured
// ones, whose noise levels dominate, to its two grids. (The kernel test runs
// every kernel of the 32-bit build's own batch sizes there.)
#if defined(__i386__)
constexpr bool light_sweeps = true;
#else
constexpr bool light_sweeps = false;
#endif

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The same bits, or NaN in both.
inline bool same_bits_or_nan(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t j = 0; j < a.size(); ++j)
    if (std::memcmp(&a[j], &b[j], sizeof(double)) != 0 && !(a[j] != a[j] && b[j] != b[j])) return false;
  return true;
}

// Rewrites the scale indices of every pixel: all eight directions take
// h_max (the last entry of the set), except, at four pixels of five, one
// direction that takes length 1. Where the window lies inside the image the
// shapes are then the window less a wedge, with lines of many lengths up to
// the support side, or the whole square, which the white-noise modules take
// as such; elsewhere they are clipped. Five keys in all, so that the
// coloured modules compute their noise levels a few times only.
template <class Inputs>
void make_longest_shapes(Inputs& in) {
  const std::size_t P = static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(in.cols);
  const int longest = static_cast<int>(in.set.size());  // 1-based index of h_max
  const int shorter_direction[5] = {-1, 0, 2, 5, 7};
  for (int c = 0; c < in.cols; ++c)
    for (int r = 0; r < in.rows; ++r) {
      const std::size_t i = static_cast<std::size_t>(r) + static_cast<std::size_t>(in.rows) * c;
      const int shorter = shorter_direction[(r + 2 * c) % 5];
      for (int p = 0; p < 8; ++p) in.indices[i + p * P] = static_cast<std::uint8_t>(p == shorter ? 1 : longest);
    }
}

// The sides of the small images: the support side and a margin, so that a
// few rows and columns of pixels have their whole window inside. The
// white-noise modules, whose every shape is then among the largest, take the
// narrowest margin that still gives every pattern of (r + 2c) mod 5 an
// inside window (eight pixels, in two rows).
inline int small_rows(int h, int margin) { return 2 * h - 1 + margin; }
inline int small_cols(int h, int margin) { return 2 * h - 1 + margin + 2; }

// --- the modules ------------------------------------------------------------
//
// Each module says how to make its inputs (its realistic image, and the
// small one), which variants to run, and how to run one.

struct hard_module {
  static constexpr const char* name = "tilvar_hard";
  static constexpr int first = 6, last = 19;
  using inputs = tilvar_fixture::hard_inputs;
  static inputs realistic(int h) { return tilvar_fixture::make_hard_inputs(48, 56, h); }
  static inputs small(int h) {
    inputs in = tilvar_fixture::make_hard_inputs(small_rows(h, 1), small_cols(h, 1), h);
    make_longest_shapes(in);
    return in;
  }
  // The current and the earlier argument list; the small image the current
  // one only: the earlier list changes only rules the realistic image holds
  // the routines to.
  static constexpr int variants = 2, small_variants = 1;
  static std::string variant_name(int v) { return v == 0 ? "current list" : "earlier list"; }
  static bool nan_of_either_sign(int) { return false; }
  template <class Size>
  static bool run(Size sz, const inputs& in, int v, vector_form form, double* out) {
    const tilvar::hard_call call = in.call(1 << 20, in.h_max % 2 == 0);  // both alignments across the sizes
    return v == 0 ? tilvar::run_hard_filter<Size, false>(sz, call, out, form)
                  : tilvar::run_hard_filter<Size, true>(sz, call, out, form);
  }
};

struct shrink_module {
  static constexpr const char* name = "tilvar_shrink";
  static constexpr int first = tilvar::shrink_first_specialised, last = tilvar::shrink_last_specialised;
  using inputs = tilvar_fixture::shrink_inputs;
  static inputs realistic(int h) { return tilvar_fixture::make_shrink_inputs(48, 56, h); }
  static inputs small(int h) {
    inputs in = tilvar_fixture::make_shrink_inputs(small_rows(h, 1), small_cols(h, 1), h);
    make_longest_shapes(in);
    return in;
  }
  static constexpr int variants = 2, small_variants = 1;
  static std::string variant_name(int v) { return v == 0 ? "current list" : "earlier list"; }
  static bool nan_of_either_sign(int) { return false; }
  template <class Size>
  static bool run(Size sz, const inputs& in, int v, vector_form form, double* out) {
    const tilvar::shrink_call call = in.shrink_call(1 << 20, in.h_max % 2 == 0);
    return v == 0 ? tilvar::run_shrink_filter<Size, false>(sz, call, out, form)
                  : tilvar::run_shrink_filter<Size, true>(sz, call, out, form);
  }
};

// The coloured modules: a grid of 32 (the unrolled transforms), a table
// grid of side `table_grid`, and, on the realistic image, grid 32 with a NaN
// in T_3 and an infinity in T_6 (the noise levels then run the inverse
// passes in full, beside the batched ones). Where two NaNs of different signs
// meet in a product or a sum, which one the processor keeps depends on the
// order of the operands the compiler chose, in the run-time body as much as
// in the batched kernels: there a NaN matches any NaN, every other value
// its exact bits.
struct coloured_inputs : tilvar_fixture::colhard_inputs {
  std::vector<double> pilot;  // tilvar_colshrink's: halfway between noisy and clean
  std::vector<double> table_psd;
  int table_grid;
  std::vector<std::vector<double>> odd_dct;
  std::vector<const double*> odd_dct_table;
};

inline coloured_inputs coloured(int rows, int cols, int h, int table_grid, bool longest_shapes) {
  coloured_inputs in;
  static_cast<tilvar_fixture::colhard_inputs&>(in) = tilvar_fixture::make_colhard_inputs(rows, cols, h);
  in.link();
  if (longest_shapes) {
    make_longest_shapes(in);
    in.order = tilvar_fixture::pixel_order(in.indices, in.noisy.size());
  }
  in.pilot.resize(in.noisy.size());
  for (std::size_t j = 0; j < in.pilot.size(); ++j) in.pilot[j] = 0.5 * (in.noisy[j] + in.clean[j]);
  in.table_grid = table_grid;
  in.table_psd = tilvar_fixture::lowpass_psd(table_grid);
  in.odd_dct = in.dct;
  in.odd_dct[2][1 + 3 * 2] = std::numeric_limits<double>::quiet_NaN();
  in.odd_dct[5][0 + 6 * 4] = std::numeric_limits<double>::infinity();
  for (const auto& T : in.odd_dct) in.odd_dct_table.push_back(T.data());
  return in;
}

inline std::string coloured_variant(int v) {
  return v == 0 ? "grid 32" : v == 1 ? "table grid" : "grid 32, matrices not all finite";
}

// The frame of a call in variant v.
inline tilvar::coloured_call coloured_frame(const coloured_inputs& in, int v) {
  tilvar::coloured_call frame = in.call().frame;
  if (v == 1) {
    frame.dft_size = in.table_grid;
    frame.noise_psd = in.table_psd.data();
  }
  if (v == 2) frame.dct_cells = in.odd_dct_table.data();
  return frame;
}

struct colhard_module {
  static constexpr const char* name = "tilvar_colhard";
  static constexpr int first = 4, last = 12;
  using inputs = coloured_inputs;
  static inputs realistic(int h) { return coloured(12, 14, h, 2 * h - 1, false); }
  static inputs small(int h) { return coloured(small_rows(h, 4), small_cols(h, 4), h, 2 * h - 1, true); }
  static constexpr int variants = 3, small_variants = 2;
  static std::string variant_name(int v) { return coloured_variant(v); }
  static bool nan_of_either_sign(int v) { return v == 2; }
  template <class Size>
  static bool run(Size sz, const inputs& in, int v, vector_form form, double* out) {
    tilvar::colhard_call call = in.call();
    call.frame = coloured_frame(in, v);
    bool allocated = false;
    return tilvar::run_colhard_filter(sz, call, out, &allocated, form).ok && allocated;
  }
};

struct colshrink_module {
  static constexpr const char* name = "tilvar_colshrink";
  static constexpr int first = 4, last = 11;
  using inputs = coloured_inputs;
  static inputs realistic(int h) { return coloured(12, 14, h, 2 * h, false); }
  static inputs small(int h) { return coloured(small_rows(h, 4), small_cols(h, 4), h, 2 * h, true); }
  static constexpr int variants = 3, small_variants = 2;
  static std::string variant_name(int v) { return coloured_variant(v); }
  static bool nan_of_either_sign(int v) { return v == 2; }
  template <class Size>
  static bool run(Size sz, const inputs& in, int v, vector_form form, double* out) {
    tilvar::colshrink_call call{coloured_frame(in, v), 1.0};
    call.frame.pilot_image = in.pilot.data();
    return tilvar::run_colshrink_filter(sz, call, out, form);
  }
};

// --- the harness ------------------------------------------------------------

// Runs variants 0..variants-1 of the module on `in`.
template <class Module, int H>
void expect_specialised_equals_runtime(const typename Module::inputs& in, const char* image,
                                       int variants) {
  const std::size_t P = in.noisy.size();
  for (int v = 0; v < variants; ++v) {
    const std::string what = std::string(Module::name) + ", h_max " + std::to_string(H) + ", " +
                             image + ", " + Module::variant_name(v);
    std::vector<double> generic(P), fixed(P);
    ASSERT_TRUE(Module::run(runtime_size(H), in, v, vector_form::sse2, generic.data())) << what;
    for (const vector_form form : available_forms()) {
      ASSERT_TRUE(Module::run(fixed_size<H>{}, in, v, form, fixed.data())) << what;
      EXPECT_TRUE(Module::nan_of_either_sign(v) ? same_bits_or_nan(fixed, generic)
                                                : same_bits(fixed, generic))
          << what << ", form " << form_name(form);
    }
  }
}

template <class Module, int H>
void expect_size() {
  constexpr bool coloured_module = std::is_same<typename Module::inputs, coloured_inputs>::value;
  expect_specialised_equals_runtime<Module, H>(Module::realistic(H), "realistic image",
                                               coloured_module && light_sweeps ? 2 : Module::variants);
  if (light_sweeps) return;
  expect_specialised_equals_runtime<Module, H>(Module::small(H), "longest shapes inside",
                                               Module::small_variants);
}

template <class Module, int... I>
void expect_sizes(std::integer_sequence<int, I...>) {
  (expect_size<Module, Module::first + I>(), ...);
}

template <class Module>
void expect_every_size() {
  expect_sizes<Module>(std::make_integer_sequence<int, Module::last - Module::first + 1>{});
}

// What the small images are made for, at the largest h_max of each module:
// pixels whose window lies inside the image with shapes that are not the
// whole window, with lines of the support side's length and of many others,
// and (for the white-noise modules) whole squares.
struct window_census {
  std::vector<bool> line_seen;  // a window column of that many shape pixels
  int adaptive = 0, squares = 0;
};

template <class Inputs>
window_census census(const Inputs& in) {
  const int h = in.h_max, f = 2 * h - 1;
  const std::size_t P = static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(in.cols);
  std::vector<std::int32_t> values(in.set.size());
  tilvar::fill_scale_values(values.data(), in.set.data(), in.set.size());
  window_census w;
  w.line_seen.assign(f + 1, false);
  for (int c = h - 1; c <= in.cols - h; ++c)
    for (int r = h - 1; r <= in.rows - h; ++r) {
      const std::size_t i = static_cast<std::size_t>(r) + static_cast<std::size_t>(in.rows) * c;
      std::int32_t lengths[8];
      tilvar::direction_lengths(lengths, in.indices.data(), P, i, values.data());
      if (tilvar::all_lengths_max(lengths, h)) {
        ++w.squares;
        continue;
      }
      ++w.adaptive;
      const std::uint8_t* sectors[8];
      tilvar::select_sectors(sectors, in.mask_table.data(), lengths, h);
      for (int cc = 0; cc < f; ++cc) {
        int n = 0;
        for (int rr = 0; rr < f; ++rr) {
          std::uint8_t inside = 0;
          for (int s = 0; s < 8; ++s) inside = static_cast<std::uint8_t>(inside | sectors[s][rr + f * cc]);
          n += inside != 0;
        }
        w.line_seen[n] = true;
      }
    }
  return w;
}

template <class Module>
void expect_longest_shapes() {
  const typename Module::inputs in = Module::small(Module::last);
  const int f = 2 * Module::last - 1;
  const window_census w = census(in);
  int lengths = 0;
  for (int n = 1; n <= f; ++n) lengths += w.line_seen[n];
  EXPECT_GT(w.adaptive, 0) << Module::name;
  EXPECT_TRUE(w.line_seen[f]) << Module::name;
  EXPECT_GE(lengths, f / 2) << Module::name;
  EXPECT_GT(w.squares, 0) << Module::name;
}

}  // namespace fixed_size_harness
