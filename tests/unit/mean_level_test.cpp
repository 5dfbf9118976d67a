// The mean term's noise level is computed once per shape: a processed pixel
// whose shape (the window pixels it holds, and its orientation) equals the
// one the level was last computed for takes that level again.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "tilvar_colhard/colhard_filter.hpp"
#include "tilvar_colshrink/colshrink_filter.hpp"
#include "unit/vector_forms.hpp"

namespace {

using tilvar::runtime_size;

std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Whether a shape is the same by inside and outside and orientation: the
// mask bytes (the OR of the sectors') do not matter.
TEST(MeanLevel, ShapesAreComparedByTheirPixelsAndOrientation) {
  const runtime_size sz(3);
  std::vector<std::uint8_t> memory(sz.area()), mask(sz.area(), 0);
  for (int w = 0; w < sz.area(); w += 3) mask[w] = 1;
  tilvar::mean_level_memo memo{memory.data(), false, false, 0.0f};
  EXPECT_FALSE(tilvar::holds_shape(sz, memo, mask.data(), false));  // nothing computed yet
  tilvar::remember_shape(sz, memo, mask.data(), false, 0.25f);
  EXPECT_TRUE(tilvar::holds_shape(sz, memo, mask.data(), false));
  std::vector<std::uint8_t> other_bytes = mask;
  for (int w = 0; w < sz.area(); w += 3) other_bytes[w] = static_cast<std::uint8_t>(1 + w * 7);
  EXPECT_TRUE(tilvar::holds_shape(sz, memo, other_bytes.data(), false));
  EXPECT_FALSE(tilvar::holds_shape(sz, memo, mask.data(), true));  // lines of the other kind
  for (const int w : {0, 1, sz.area() - 1}) {
    std::vector<std::uint8_t> changed = mask;
    changed[w] = changed[w] != 0 ? 0 : 200;
    EXPECT_FALSE(tilvar::holds_shape(sz, memo, changed.data(), false)) << w;
  }
}

// The filters' visit, written out for the mean term: which processed pixels
// need its level (tilvar_colhard every one with pixels, tilvar_colshrink
// those that recompute), and how many of them have a shape other than the
// one it was last computed for.
struct visit_count {
  long needed;
  long shape_changes;
};

visit_count count_mean_levels(const tilvar_fixture::colhard_inputs& in, bool colhard) {
  const int f = 2 * in.h_max - 1;
  const runtime_size sz(in.h_max);
  const std::size_t P = static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(in.cols);
  std::vector<float> work_a(f * f), work_b(f * f), line_buffer(2 * f);
  std::vector<std::int32_t> lines(f), groups(f), cursor(f), values(in.set.size());
  std::vector<std::uint8_t> mask(f * f), last(f * f);
  const tilvar::shape_blocks b{work_a.data(), work_b.data(),  lines.data(),      groups.data(),
                               cursor.data(), mask.data(),    line_buffer.data()};
  tilvar::fill_scale_values(values.data(), in.set.data(), in.set.size());
  visit_count count{0, 0};
  bool have_key = false, have_last = false, last_columns = false;
  std::uint32_t key = 0;
  std::int32_t h[8];
  bool columns = false;
  for (std::size_t k = 0; k < P; ++k) {
    const std::size_t p = in.order[k] - 1;
    const bool miss = !have_key || in.order[P + k] != key;
    if (miss) {
      tilvar::direction_lengths(h, in.indices.data(), P, p, values.data());
      columns = tilvar::columns_first(in.indices.data(), P, p, false);
    }
    have_key = true;
    key = in.order[P + k];
    const std::uint8_t* sectors[8];
    tilvar::select_sectors(sectors, in.mask_table.data(), h, in.h_max);
    const int r = static_cast<int>(p % static_cast<std::size_t>(in.rows));
    const int c = static_cast<int>(p / static_cast<std::size_t>(in.rows));
    const tilvar::shape_info shape = tilvar::build_shape(sz, b, sectors, in.noisy.data(), in.rows,
                                                         in.cols, r, c, columns,
                                                         tilvar::colhard_rules.shape);
    if (colhard ? shape.m == 0 : !miss) continue;
    ++count.needed;
    bool same = have_last && last_columns == columns;
    for (int w = 0; w < f * f && same; ++w) same = (mask[w] != 0) == (last[w] != 0);
    if (same) continue;
    ++count.shape_changes;
    for (int w = 0; w < f * f; ++w) last[w] = mask[w] != 0;
    last_columns = columns;
    have_last = true;
  }
  return count;
}

// On realistic inputs, pixels sorted by key, both filters compute the mean
// term's level once per change of shape, in the order they meet them; the
// outputs are the golden ones (golden_test.cpp)
// and those of the plain evaluation that computes it every time
// (coloured_reference_test.cpp), whose images have runs of equal shapes too.
TEST(MeanLevel, FiltersComputeItOncePerShape) {
  const tilvar_fixture::colhard_inputs in = tilvar_fixture::make_colhard_inputs(40, 44, 5, 16);
  for (const bool colhard : {true, false}) {
    const visit_count want = count_mean_levels(in, colhard);
    // tilvar_colhard reuses it for about half its pixels here; tilvar_colshrink,
    // which computes it on a change of key only, seldom meets the same shape.
    if (colhard) {
      ASSERT_LT(2 * want.shape_changes, want.needed);
    }
    tilvar::filter_counts counts{};
    tilvar::colhard_call call = in.call();
    call.frame.counts = &counts;
    std::vector<double> out(in.noisy.size()), pilot(in.noisy.size(), 0.5);
    if (colhard) {
      bool allocated = false;
      ASSERT_TRUE(tilvar::run_colhard_filter(runtime_size(5), call, out.data(), &allocated).ok);
    } else {
      tilvar::colshrink_call wiener{call.frame, 1.0};
      wiener.frame.pilot_image = pilot.data();
      ASSERT_TRUE(tilvar::run_colshrink_filter(runtime_size(5), wiener, out.data()));
    }
    EXPECT_EQ(counts.mean_levels, want.shape_changes) << colhard;
  }
}

// The frame's step for one pixel, shape_noise_levels, on a sequence of
// realistic shapes under every vector form: the mean's level has the bits of
// computing it afresh whether it was reused, computed alone or computed in
// the lanes with the coefficients' levels, and the coefficients' levels have
// the bits of one grid at a time.
TEST(MeanLevel, ReusedLevelsHaveTheBitsOfComputingThemAnew) {
  for (const int dft : {32, 20}) {
    const tilvar_fixture::colhard_inputs in = tilvar_fixture::make_colhard_inputs(36, 30, 6, dft);
    const runtime_size sz(6);
    const int f = sz.side();
    const std::size_t P = static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(in.cols);
    for (const tilvar::vector_form form : available_forms()) {
      tilvar::filter_counts counts{};
      long computed_alone = 0, computed_with = 0, reused = 0, reused_with = 0;
      const tilvar::coloured_call frame = in.call().frame;
      const bool allocated = tilvar::with_scratch(
          [&](tilvar::arena& a) { return tilvar::carve_coloured_scratch(a, sz, frame, form); },
          [&](const tilvar::coloured_scratch& s) {
            if (s.exp_table != nullptr) tilvar::build_exp_table(dft, s.exp_table);
            std::vector<std::int32_t> values(in.set.size());
            tilvar::fill_scale_values(values.data(), in.set.data(), in.set.size());
            tilvar::mean_level_memo memo{s.mean_shape, false, false, 0.0f};
            std::vector<float> want(f * f);
            for (std::size_t k = 0; k < P; ++k) {
              const std::size_t p = in.order[k] - 1;
              std::int32_t h[8];
              tilvar::direction_lengths(h, in.indices.data(), P, p, values.data());
              const std::uint8_t* sectors[8];
              tilvar::select_sectors(sectors, in.mask_table.data(), h, in.h_max);
              const bool columns = tilvar::columns_first(in.indices.data(), P, p, false);
              const tilvar::shape_info shape = tilvar::build_shape(
                  sz, s.shape, sectors, in.noisy.data(), in.rows, in.cols,
                  static_cast<int>(p % in.rows), static_cast<int>(p / in.rows), columns,
                  tilvar::colhard_rules.shape);
              if (shape.m == 0) continue;
              tilvar::sa_dct_forward(sz, s.shape, shape, in.dct_table.data(), true);
              const bool recompute = k % 7 == 0;
              const bool reuse =
                  tilvar::holds_shape(sz, memo, s.shape.shape_mask, shape.columns_first);
              const long before = counts.mean_levels;
              const float level = tilvar::shape_noise_levels(sz, s, shape, in.dct_table.data(),
                                                             recompute, memo, &counts);
              EXPECT_EQ(counts.mean_levels - before, reuse ? 0 : 1);
              reused += reuse;
              reused_with += reuse && recompute;
              computed_alone += !reuse && !recompute;
              computed_with += !reuse && recompute;
              const float fresh =
                  tilvar::compute_dc_noise_std(sz, s.shape.shape_mask, shape, s.grid);
              ASSERT_EQ(bits(level), bits(fresh)) << "dft " << dft << ", pixel " << k;
              if (recompute) {
                tilvar::compute_coef_noise_std(sz, s.shape, shape, in.dct_table.data(),
                                               s.shape.work_b, s.grid, want.data());
                for (int q = 0; q < f * f; ++q)
                  ASSERT_EQ(bits(s.coef_noise_std[q]), bits(want[q])) << "pixel " << k << ", " << q;
              }
            }
          });
      ASSERT_TRUE(allocated);
      EXPECT_GT(reused_with, 0);
      EXPECT_GT(reused, reused_with);
      EXPECT_GT(computed_alone, 0);
      EXPECT_GT(computed_with, 0);
    }
  }
}

}  // namespace
