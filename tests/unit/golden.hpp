// Golden results: the bits of whole computations on the realistic fixtures,
// made once on Linux x86-64 and kept in golden_table.inc, which every
// platform's build must reproduce (golden_test.cpp). Tests that compare two
// computations on one platform cannot see a platform whose compiler or
// library gives other bits; these can.
//
// A case hashes the bytes of its result (64-bit FNV-1a). The inputs of each
// fixture are a case of their own, so that a platform whose fixture differs
// is told apart from one whose filter differs. To add a case, add it to
// golden_cases() and regenerate the table on Linux x86-64:
//   build/tests/golden_table > tests/unit/golden_table.inc
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dft/dft2_half.hpp"
#include "dft/sin_cos.hpp"
#include "fixtures/realistic.hpp"
#include "tilvar_colhard/colhard_filter.hpp"
#include "tilvar_colhard/noise_levels.hpp"
#include "tilvar_colshrink/colshrink_filter.hpp"
#include "tilvar_hard/hard_filter.hpp"
#include "tilvar_shrink/shrink_filter.hpp"

namespace tilvar_golden {

struct hash {
  std::uint64_t bits = 14695981039346656037ull;

  template <class T>
  hash& add(const std::vector<T>& v) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < v.size() * sizeof(T); ++i) {
      bits ^= p[i];
      bits *= 1099511628211ull;
    }
    return *this;
  }
};

struct golden_case {
  std::string name;
  std::function<std::uint64_t()> compute;
};

struct golden_entry {
  const char* name;
  std::uint64_t bits;
};

// --- tilvar_hard ----------------------------------------------------------

constexpr int hard_rows = 64, hard_cols = 72;

inline std::uint64_t hard_inputs_hash(int h_max) {
  const tilvar_fixture::hard_inputs in = tilvar_fixture::make_hard_inputs(hard_rows, hard_cols, h_max);
  hash h;
  h.add(in.noisy).add(in.indices).add(in.set).add(in.factors);
  for (const auto& T : in.dct) h.add(T);
  for (const auto& m : in.masks) h.add(m);
  return h.bits;
}

// The filter as the module runs it: the specialised routine for h_max 6..19,
// the run-time sizes otherwise. With a noise map, each pixel's level is the
// fixture's sigma scaled by 0.5..1.5 in a fixed pattern.
template <class Size, bool Earlier>
std::uint64_t hard_output_hash(Size sz, bool proportional, bool noise_map) {
  const tilvar_fixture::hard_inputs in =
      tilvar_fixture::make_hard_inputs(hard_rows, hard_cols, sz.h_max());
  tilvar::hard_call call = in.call(1 << 20, proportional);
  std::vector<double> map(in.noisy.size());
  for (std::size_t j = 0; j < map.size(); ++j) map[j] = in.sigma * (0.5 + (j % 11) / 10.0);
  if (noise_map) call.noise_sigma_map = map.data();
  std::vector<double> out(in.noisy.size());
  if (!tilvar::run_hard_filter<Size, Earlier>(sz, call, out.data())) return 0;
  return hash().add(out).bits;
}

// --- tilvar_shrink ----------------------------------------------------------

// The Wiener filter as the module runs it (specialised for h_max 5..18), the
// pilot being the hard-thresholding filter's result on the same fixture.
template <class Size, bool Earlier>
std::uint64_t shrink_output_hash(Size sz, bool proportional, bool noise_map) {
  const tilvar_fixture::shrink_inputs in =
      tilvar_fixture::make_shrink_inputs(hard_rows, hard_cols, sz.h_max());
  tilvar::shrink_call call = in.shrink_call(1 << 20, proportional);
  std::vector<double> map(in.noisy.size());
  for (std::size_t j = 0; j < map.size(); ++j) map[j] = in.sigma * (0.5 + (j % 11) / 10.0);
  if (noise_map) call.noise_sigma_map = map.data();
  std::vector<double> out(in.noisy.size());
  if (!tilvar::run_shrink_filter<Size, Earlier>(sz, call, out.data())) return 0;
  return hash().add(in.pilot).add(out).bits;
}

// --- exp_table and the noise levels ----------------------------------------

// The sine and cosine of every angle of the tables up to side max_n, by the
// whole routine or by its slow path alone (started low, so that it also takes
// its steps up in precision).
inline std::uint64_t sin_cos_hash(int max_n, bool slow_only) {
  std::vector<double> values;
  for (int n = 1; n <= max_n; ++n)
    for (int i = 0; i < n; ++i) {
      const double theta = (static_cast<double>(i) * 6.283185307179586) * (1.0 / n);
      double s, c;
      if (slow_only)
        tilvar::sin_cos_detail::sin_cos_slow(theta, &s, &c, 3);
      else
        tilvar::sin_cos_rounded(theta, &s, &c);
      values.push_back(s);
      values.push_back(c);
    }
  return hash().add(values).bits;
}

// Sides whose tables came out differently from different maths libraries.
inline std::uint64_t exp_tables_hash() {
  hash h;
  for (const int n : {19, 40, 100, 333}) {
    std::vector<float> table(2 * static_cast<std::size_t>(n) * n);
    tilvar::build_exp_table(n, table.data());
    h.add(table);
  }
  return h.bits;
}

// Every coefficient level and the mean's level of one large shape of the
// fixture (three quarters of its pixels have smaller ones), against a
// spectrum without symmetry made from + - * / alone.
template <class Size>
std::uint64_t noise_levels_hash(Size sz, int dft_size) {
  const tilvar_fixture::hard_inputs in =
      tilvar_fixture::make_hard_inputs(hard_rows, hard_cols, sz.h_max());
  const std::size_t f = static_cast<std::size_t>(sz.side()), g = f * f;
  std::vector<float> work_a(g), work_b(g), line_buffer(f);
  std::vector<std::int32_t> line_lengths(f), group_lengths(f), group_cursor(f);
  std::vector<std::uint8_t> mask(g);
  const tilvar::shape_blocks b{work_a.data(),        work_b.data(),       line_lengths.data(),
                               group_lengths.data(), group_cursor.data(), mask.data(),
                               line_buffer.data()};
  const std::size_t i = tilvar_fixture::pixel_by_shape_size(in, 0.75, b);
  const tilvar::shape_info shape = tilvar_fixture::transformed_shape(in, i, -1, b);

  const std::size_t n = static_cast<std::size_t>(dft_size);
  std::vector<double> psd(n * n);
  for (std::size_t k2 = 0; k2 < n; ++k2)
    for (std::size_t k1 = 0; k1 < n; ++k1) {
      const double a = static_cast<double>(k1 < n - k1 ? k1 : n - k1);
      const double c = static_cast<double>(k2 < n - k2 ? k2 : n - k2);
      psd[k1 + n * k2] = 2.0 / (1.0 + 0.05 * (a * a + 0.3 * c * c)) + 0.01 * static_cast<double>(k1);
    }
  std::vector<float> dft_in(n * n), dft_half(2 * n * (n / 2 + 1)), dft_out(2 * (n / 2 + 1) * n);
  std::vector<float> table(dft_size == 32 ? 0 : 2 * n * n);
  if (dft_size != 32) tilvar::build_exp_table(dft_size, table.data());
  const tilvar::noise_grid grid{dft_size,      psd.data(),      25.0 / 255.0,  table.data(),
                                dft_in.data(), dft_half.data(), dft_out.data()};
  std::vector<float> levels(g + 1);
  tilvar::compute_coef_noise_std(sz, b, shape, in.dct_table.data(), work_b.data(), grid,
                                 levels.data());
  levels[g] = tilvar::compute_dc_noise_std(sz, mask.data(), shape, grid);
  return hash().add(levels).bits;
}

// --- the coloured-noise modules ---------------------------------------------

constexpr int coloured_rows = 24, coloured_cols = 26;

inline std::uint64_t coloured_inputs_hash(int h_max, int dft_size) {
  const tilvar_fixture::colhard_inputs in =
      tilvar_fixture::make_colhard_inputs(coloured_rows, coloured_cols, h_max, dft_size);
  return hash().add(in.noisy).add(in.psd).add(in.indices).add(in.order).bits;
}

// tilvar_colhard as the module runs it, and tilvar_colshrink with its result
// as the pilot (wiener_factor 1.25).
template <class Size>
std::uint64_t coloured_output_hash(Size sz, int dft_size, bool wiener) {
  const tilvar_fixture::colhard_inputs in =
      tilvar_fixture::make_colhard_inputs(coloured_rows, coloured_cols, sz.h_max(), dft_size);
  std::vector<double> hard(in.noisy.size()), out(in.noisy.size());
  bool allocated = false;
  if (!tilvar::run_colhard_filter(sz, in.call(), hard.data(), &allocated).ok || !allocated) return 0;
  if (!wiener) return hash().add(hard).bits;
  tilvar::colshrink_call call{in.call().frame, 1.25};
  call.frame.pilot_image = hard.data();
  if (!tilvar::run_colshrink_filter(sz, call, out.data())) return 0;
  return hash().add(out).bits;
}

// On these inputs the earlier argument list gives the same bits as the
// current one (its differences need a coefficient exactly at the threshold,
// or a zero threshold); its cases stay, as each list is an instantiation of
// its own that every platform's compiler builds separately.
inline std::vector<golden_case> golden_cases() {
  using tilvar::fixed_size;
  using tilvar::runtime_size;
  return {
      {"tilvar_hard inputs h_max 4", [] { return hard_inputs_hash(4); }},
      {"tilvar_hard inputs h_max 8", [] { return hard_inputs_hash(8); }},
      {"tilvar_hard inputs h_max 11", [] { return hard_inputs_hash(11); }},
      {"tilvar_hard h_max 4", [] { return hard_output_hash<runtime_size, false>(runtime_size(4), true, false); }},
      {"tilvar_hard h_max 4 earlier", [] { return hard_output_hash<runtime_size, true>(runtime_size(4), true, false); }},
      {"tilvar_hard h_max 8", [] { return hard_output_hash<fixed_size<8>, false>({}, true, false); }},
      {"tilvar_hard h_max 8 earlier", [] { return hard_output_hash<fixed_size<8>, true>({}, true, false); }},
      {"tilvar_hard h_max 8 noise map", [] { return hard_output_hash<fixed_size<8>, false>({}, true, true); }},
      {"tilvar_hard h_max 11 ordinary", [] { return hard_output_hash<fixed_size<11>, false>({}, false, false); }},
      {"tilvar_hard h_max 11 ordinary earlier", [] { return hard_output_hash<fixed_size<11>, true>({}, false, false); }},
      {"tilvar_shrink h_max 4", [] { return shrink_output_hash<runtime_size, false>(runtime_size(4), true, false); }},
      {"tilvar_shrink h_max 4 earlier", [] { return shrink_output_hash<runtime_size, true>(runtime_size(4), true, false); }},
      {"tilvar_shrink h_max 8", [] { return shrink_output_hash<fixed_size<8>, false>({}, true, false); }},
      {"tilvar_shrink h_max 8 earlier", [] { return shrink_output_hash<fixed_size<8>, true>({}, true, false); }},
      {"tilvar_shrink h_max 8 noise map", [] { return shrink_output_hash<fixed_size<8>, false>({}, true, true); }},
      {"tilvar_shrink h_max 11 ordinary", [] { return shrink_output_hash<fixed_size<11>, false>({}, false, false); }},
      {"sin_cos table angles up to 1024", [] { return sin_cos_hash(1024, false); }},
      {"sin_cos slow path table angles up to 64", [] { return sin_cos_hash(64, true); }},
      {"exp_table 19 40 100 333", [] { return exp_tables_hash(); }},
      {"noise levels h_max 8 dft_size 32", [] { return noise_levels_hash(fixed_size<8>{}, 32); }},
      {"noise levels h_max 8 dft_size 40", [] { return noise_levels_hash(runtime_size(8), 40); }},
      {"noise levels h_max 5 dft_size 33", [] { return noise_levels_hash(runtime_size(5), 33); }},
      {"coloured inputs h_max 6 dft_size 32", [] { return coloured_inputs_hash(6, 32); }},
      {"coloured inputs h_max 3 dft_size 21", [] { return coloured_inputs_hash(3, 21); }},
      {"tilvar_colhard h_max 6 dft_size 32", [] { return coloured_output_hash(fixed_size<6>{}, 32, false); }},
      {"tilvar_colhard h_max 3 dft_size 21", [] { return coloured_output_hash(runtime_size(3), 21, false); }},
      {"tilvar_colshrink h_max 6 dft_size 32", [] { return coloured_output_hash(fixed_size<6>{}, 32, true); }},
      {"tilvar_colshrink h_max 3 dft_size 21", [] { return coloured_output_hash(runtime_size(3), 21, true); }},
  };
}

}  // namespace tilvar_golden
