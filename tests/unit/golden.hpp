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

#include <cmath>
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

// --- tilvar_hard's earlier argument list ------------------------------------

// On the fixture alone the earlier list gives the current list's bits: its
// threshold (the factor taken as a double, not rounded to single precision
// first) changes a result only where a coefficient lies between the two
// thresholds, and its count (exact zeros neither tested nor counted) only
// where the threshold is 0 or below. Its entries take inputs on which each
// of the two shows:
//  - one_pixel: the eight lengths of every 41st pixel are 1, a shape of one
//    pixel whose only coefficient is exactly 0, and shapes of one pixel take
//    the factor 0;
//  - on_threshold: the factor of one shape size puts the earlier list's
//    threshold exactly on a coefficient of a shape of that size, which that
//    list keeps, and the current list's threshold above it.
enum earlier_rules : unsigned { one_pixel = 1u, on_threshold = 2u };
constexpr unsigned both_earlier_rules = one_pixel | on_threshold;

inline bool one_pixel_shape_at(std::size_t i) { return i % 41 == 20; }

// The shape of one pixel of the fixture as the filter transforms it, taken
// from the jittered copy of the image.
inline tilvar::shape_info hard_transformed_shape(const tilvar_fixture::hard_inputs& in,
                                                 const std::vector<double>& copy,
                                                 const std::int32_t* scale_values, std::size_t i,
                                                 bool proportional, const tilvar::shape_blocks& b,
                                                 bool* full_square) {
  const std::size_t P = copy.size();
  const int k = static_cast<int>(i % static_cast<std::size_t>(in.rows));
  const int l = static_cast<int>(i / static_cast<std::size_t>(in.rows));
  std::int32_t h[8];
  tilvar::direction_lengths(h, in.indices.data(), P, i, scale_values);
  *full_square = tilvar::takes_full_square(h, in.h_max, k, l, in.rows, in.cols);
  const std::uint8_t* sectors[8];
  for (int s = 0; s < 8; ++s) sectors[s] = in.mask_table[tilvar::sector_cell_index(s, h, in.h_max)];
  const tilvar::runtime_size sz(in.h_max);
  const tilvar::shape_info info =
      tilvar::build_shape(sz, b, sectors, copy.data(), in.rows, in.cols, k, l,
                          tilvar::columns_first(in.indices.data(), P, i, false),
                          tilvar::hard_rules.shape);
  if (info.m > 0) {
    tilvar::remove_shape_mean(sz, b, info);
    tilvar::sa_dct_forward(sz, b, info, in.dct_table.data(), proportional);
  }
  return info;
}

// The fixture with the changes of `rules` (earlier_rules).
inline tilvar_fixture::hard_inputs hard_earlier_inputs(int h_max, bool proportional, unsigned rules) {
  tilvar_fixture::hard_inputs in = tilvar_fixture::make_hard_inputs(hard_rows, hard_cols, h_max);
  in.link();
  const std::size_t P = in.noisy.size();
  const double usual_factor = in.factors.back();
  if (rules & one_pixel) {
    for (std::size_t i = 0; i < P; ++i)
      if (one_pixel_shape_at(i))
        for (int p = 0; p < 8; ++p) in.indices[i + p * P] = 1;
    in.factors[0] = 0.0;
  }
  if (rules & on_threshold) {
    std::vector<double> copy(P);
    tilvar::jitter_ramp(copy.data(), in.noisy.data(), P, 0, tilvar::white_jitter_step);
    std::vector<std::int32_t> values(in.set.size());
    tilvar::fill_scale_values(values.data(), in.set.data(), in.set.size());
    const std::size_t f = static_cast<std::size_t>(2 * h_max - 1), g = f * f;
    std::vector<float> work_a(g), work_b(g), line_buffer(2 * f);
    std::vector<std::int32_t> line_lengths(f), group_lengths(f), group_cursor(f);
    std::vector<std::uint8_t> mask(g);
    const tilvar::shape_blocks b{work_a.data(),        work_b.data(),       line_lengths.data(),
                                 group_lengths.data(), group_cursor.data(), mask.data(),
                                 line_buffer.data()};
    // The first shape from the middle of the image on (the one-pixel shapes
    // of the other change aside) with a coefficient that the two thresholds
    // tell apart at a factor within 1 of the fixture's; of its coefficients,
    // the one whose factor is nearest the fixture's.
    for (std::size_t n = 0; n < P; ++n) {
      const std::size_t i = (P / 2 + n) % P;
      bool full_square = false;
      if (one_pixel_shape_at(i)) continue;
      const tilvar::shape_info info =
          hard_transformed_shape(in, copy, values.data(), i, proportional, b, &full_square);
      if (full_square || info.m < 2) continue;
      double factor = 0.0;
      for (int t = 0; t < info.D; ++t)
        for (int e = 0; e < group_lengths[t]; ++e) {
          const float x = work_b[f * t + e];
          const float a = x < 0.0f ? -x : x;
          if (!(a > 0.0f)) continue;
          const double F = static_cast<double>(a) / in.sigma;
          const float earlier = static_cast<float>(F * in.sigma);
          const float current = static_cast<float>(static_cast<double>(static_cast<float>(F)) * in.sigma);
          if (earlier == a && current > a &&
              (factor == 0.0 || std::abs(F - usual_factor) < std::abs(factor - usual_factor)))
            factor = F;
        }
      if (factor == 0.0 || std::abs(factor - usual_factor) > 1.0) continue;
      in.factors[static_cast<std::size_t>(info.m) - 1] = factor;
      break;
    }
  }
  in.link();
  return in;
}

inline std::uint64_t hard_earlier_inputs_hash(int h_max, bool proportional) {
  const tilvar_fixture::hard_inputs in = hard_earlier_inputs(h_max, proportional, both_earlier_rules);
  return hash().add(in.indices).add(in.factors).bits;
}

// The filter with either list on those inputs.
template <class Size, bool Earlier>
std::vector<double> hard_earlier_output(Size sz, bool proportional, unsigned rules) {
  tilvar_fixture::hard_inputs in = hard_earlier_inputs(sz.h_max(), proportional, rules);
  in.link();
  std::vector<double> out(in.noisy.size());
  if (!tilvar::run_hard_filter<Size, Earlier>(sz, in.call(1 << 20, proportional), out.data())) out.clear();
  return out;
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

inline std::vector<golden_case> golden_cases() {
  using tilvar::fixed_size;
  using tilvar::runtime_size;
  return {
      {"tilvar_hard inputs h_max 4", [] { return hard_inputs_hash(4); }},
      {"tilvar_hard inputs h_max 8", [] { return hard_inputs_hash(8); }},
      {"tilvar_hard inputs h_max 11", [] { return hard_inputs_hash(11); }},
      {"tilvar_hard earlier inputs h_max 4", [] { return hard_earlier_inputs_hash(4, true); }},
      {"tilvar_hard earlier inputs h_max 8", [] { return hard_earlier_inputs_hash(8, true); }},
      {"tilvar_hard earlier inputs h_max 11 ordinary", [] { return hard_earlier_inputs_hash(11, false); }},
      {"tilvar_hard h_max 4", [] { return hard_output_hash<runtime_size, false>(runtime_size(4), true, false); }},
      {"tilvar_hard h_max 4 earlier", [] { return hash().add(hard_earlier_output<runtime_size, true>(runtime_size(4), true, both_earlier_rules)).bits; }},
      {"tilvar_hard h_max 8", [] { return hard_output_hash<fixed_size<8>, false>({}, true, false); }},
      {"tilvar_hard h_max 8 earlier", [] { return hash().add(hard_earlier_output<fixed_size<8>, true>({}, true, both_earlier_rules)).bits; }},
      {"tilvar_hard h_max 8 noise map", [] { return hard_output_hash<fixed_size<8>, false>({}, true, true); }},
      {"tilvar_hard h_max 11 ordinary", [] { return hard_output_hash<fixed_size<11>, false>({}, false, false); }},
      {"tilvar_hard h_max 11 ordinary earlier", [] { return hash().add(hard_earlier_output<fixed_size<11>, true>({}, false, both_earlier_rules)).bits; }},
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
