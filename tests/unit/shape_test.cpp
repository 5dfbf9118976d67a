#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "shared/shape.hpp"
#include "shared/sizes.hpp"
#include "shared/window_shape.hpp"
#include "unit/blocks.hpp"

namespace {

using tilvar::shape_info;
using tilvar::shape_rules;
using tilvar_test::owned_blocks;

constexpr shape_rules hard_rules{false, false};
constexpr shape_rules coloured_rules{true, false};

TEST(SectorCell, FollowsTheLengthsOfNeighbouringDirections) {
  // Sector s takes a = h[(s+4) mod 8] and b = h[(s+5) mod 8]; its cell is
  // (a, b, s+1) of an h_max x h_max x 8 cell array, 1-based column-major.
  const std::int32_t h[8] = {1, 2, 3, 1, 2, 3, 1, 2};
  struct Case { int s; std::ptrdiff_t cell; };
  const Case cases[] = {
      {0, 0 * 9 + 3 * (3 - 1) + (2 - 1)},  // h4 = 2, h5 = 3
      {1, 1 * 9 + 3 * (1 - 1) + (3 - 1)},  // h5 = 3, h6 = 1
      {3, 3 * 9 + 3 * (1 - 1) + (2 - 1)},  // h7 = 2, h0 = 1
      {7, 7 * 9 + 3 * (2 - 1) + (1 - 1)},  // h3 = 1, h4 = 2
  };
  for (const Case& c : cases) EXPECT_EQ(tilvar::sector_cell_index(c.s, h, 3), c.cell) << c.s;
}

TEST(SectorCell, StaysInsideEachSectorsBlockForAllLengths) {
  const int h_max = 5;
  for (int s = 0; s < 8; ++s)
    for (int a = 1; a <= h_max; ++a)
      for (int b = 1; b <= h_max; ++b) {
        std::int32_t h[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        h[(s + 4) % 8] = a;
        h[(s + 5) % 8] = b;
        const std::ptrdiff_t cell = tilvar::sector_cell_index(s, h, h_max);
        EXPECT_GE(cell, s * h_max * h_max);
        EXPECT_LT(cell, (s + 1) * h_max * h_max);
      }
}

TEST(Orientation, UsesRawIndicesAndTheModulesTieRule) {
  const std::size_t P = 1;
  struct Case { std::uint8_t b0, b2, b4, b6; bool strict, tie; };
  const Case cases[] = {
      {1, 2, 1, 1, true, true},    // d = -1: columns under both rules
      {2, 1, 1, 1, false, false},  // d = +1: rows
      {3, 2, 1, 2, false, true},   // d = 0: rows when strict, columns on a tie
  };
  for (const Case& c : cases) {
    const std::uint8_t bytes[8] = {c.b0, 9, c.b2, 9, c.b4, 9, c.b6, 9};
    EXPECT_EQ(tilvar::columns_first(bytes, P, 0, false), c.strict);
    EXPECT_EQ(tilvar::columns_first(bytes, P, 0, true), c.tie);
  }
}

TEST(ScaleValues, RoundHalfUpByTruncation) {
  // Entries no pixel may use (NaN, beyond 32 bits) are held as 0.
  const double set[] = {0.6, 1.4999, 2.5, 9.0, -0.2, std::nan(""), 1e300};
  std::int32_t out[7];
  tilvar::fill_scale_values(out, set, 7);
  const std::int32_t expected[] = {1, 1, 3, 9, 0, 0, 0};
  for (int s = 0; s < 7; ++s) EXPECT_EQ(out[s], expected[s]) << s;
  const std::uint8_t indices[8] = {1, 2, 3, 4, 1, 2, 3, 4};  // one pixel, planes 0..7
  std::int32_t h[8];
  tilvar::direction_lengths(h, indices, 1, 0, out);
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[2], 3);
  EXPECT_EQ(h[7], 9);
}

// A small image and eight masks for build_shape.
struct shape_case {
  int h_max, rows, cols;
  std::vector<double> image;
  std::vector<std::vector<std::uint8_t>> masks;  // eight masks of f*f bytes
  const std::uint8_t* sectors[8];

  shape_case(int h, int m, int n) : h_max(h), rows(m), cols(n), image(m * n), masks(8) {
    for (int e = 0; e < m * n; ++e) image[e] = 0.01 * (e + 1);
    for (auto& mask : masks) mask.assign(f() * f(), 0);
    for (int s = 0; s < 8; ++s) sectors[s] = masks[s].data();
  }
  int f() const { return 2 * h_max - 1; }
  double at(int r, int c) const { return image[r + rows * c]; }
  void set(int s, int rr, int cc, std::uint8_t v) { masks[s][rr + f() * cc] = v; }

  shape_info build(owned_blocks& b, int k, int l, bool by_columns, shape_rules rules = hard_rules) {
    return tilvar::build_shape(tilvar::runtime_size(h_max), b.view(), sectors, image.data(), rows,
                               cols, k, l, by_columns, rules);
  }
};

TEST(BuildShape, ClipsTheWindowAtACornerAndIgnoresMasksOutside) {
  shape_case sc(3, 6, 7);
  for (auto& mask : sc.masks) mask.assign(25, 1);  // every mask covers the whole window
  owned_blocks b(5);
  const shape_info info = sc.build(b, 0, 0, false);
  EXPECT_EQ(info.window.r0, 0);
  EXPECT_EQ(info.window.r1, 2);
  EXPECT_EQ(info.window.c0, 0);
  EXPECT_EQ(info.window.c1, 2);
  EXPECT_EQ(info.m, 9);
  EXPECT_EQ(info.D, 3);
  for (int cc = 0; cc < 5; ++cc)
    for (int rr = 0; rr < 5; ++rr)
      EXPECT_EQ(b.shape_mask[rr + 5 * cc], (rr >= 2 && cc >= 2) ? 255 : 0) << rr << "," << cc;
  // Row lines: line rr holds image row rr - 2, columns in increasing order.
  for (int rr = 2; rr < 5; ++rr) {
    EXPECT_EQ(b.line_lengths[rr], 3);
    for (int q = 0; q < 3; ++q) EXPECT_EQ(b.work_a[5 * rr + q], static_cast<float>(sc.at(rr - 2, q)));
  }
  EXPECT_EQ(b.line_lengths[0], 0);
  EXPECT_EQ(b.line_lengths[1], 0);
}

TEST(BuildShape, AnyNonzeroMaskByteIsInside) {
  shape_case sc(3, 9, 9);
  sc.set(0, 2, 2, 1);
  sc.set(3, 1, 2, 7);
  sc.set(5, 1, 2, 200);
  sc.set(7, 3, 3, 255);
  owned_blocks b(5);
  EXPECT_EQ(sc.build(b, 4, 4, false).m, 3);
  EXPECT_EQ(b.shape_mask[2 + 5 * 2], 255);
  EXPECT_EQ(b.shape_mask[1 + 5 * 2], 255);  // 7 and 200 give 255 in the white-noise modules
  EXPECT_EQ(sc.build(b, 4, 4, false, coloured_rules).m, 3);
  EXPECT_EQ(b.shape_mask[2 + 5 * 2], 1);
  EXPECT_EQ(b.shape_mask[1 + 5 * 2], 7 | 200);  // the coloured modules keep the OR
  EXPECT_EQ(b.shape_mask[3 + 5 * 3], 255);
}

TEST(BuildShape, PacksANonConvexLineWithoutGaps) {
  shape_case sc(4, 20, 20);  // f = 7
  for (int cc : {2, 3, 6}) sc.set(0, 3, cc, 1);
  owned_blocks b(7);
  const int k = 10, l = 10;
  const shape_info info = sc.build(b, k, l, false);
  EXPECT_EQ(info.m, 3);
  EXPECT_EQ(info.D, 3);
  EXPECT_EQ(b.line_lengths[3], 3);
  const int cols[] = {2, 3, 6};
  for (int q = 0; q < 3; ++q)
    EXPECT_EQ(b.work_a[7 * 3 + q], static_cast<float>(sc.at(k, l - 3 + cols[q])));
  EXPECT_EQ(b.work_a[7 * 3 + 3], 0.0f);
}

TEST(BuildShape, OrientsAFullWindowRowEitherWay) {
  shape_case sc(3, 9, 9);
  for (int cc = 0; cc < 5; ++cc) sc.set(2, 2, cc, 1);  // the centre row of the window
  owned_blocks b(5);
  shape_info info = sc.build(b, 4, 4, true);
  EXPECT_EQ(info.D, 1);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(b.line_lengths[j], 1);
  info = sc.build(b, 4, 4, false);
  EXPECT_EQ(info.D, 5);
  EXPECT_EQ(b.line_lengths[2], 5);
  EXPECT_EQ(info.m, 5);
}

TEST(BuildShape, OnePixelShapeCentresToExactZero) {
  shape_case sc(3, 9, 9);
  sc.image[4 + 9 * 4] = 0.123456789;
  sc.set(6, 2, 2, 1);
  owned_blocks b(5);
  const shape_info info = sc.build(b, 4, 4, false);
  EXPECT_EQ(info.m, 1);
  EXPECT_EQ(info.D, 1);
  const float mean = tilvar::remove_shape_mean(tilvar::runtime_size(3), b.view(), info);
  EXPECT_EQ(mean, static_cast<float>(0.123456789));
  EXPECT_EQ(b.work_a[5 * 2], 0.0f);
}

TEST(BuildShape, ClearsWhatAnEarlierShapeLeft) {
  shape_case sc(3, 9, 9);
  for (auto& mask : sc.masks) mask.assign(25, 1);
  owned_blocks b(5);
  sc.build(b, 4, 4, true);
  b.group_lengths[1] = 3;
  b.group_cursor[2] = 4;
  for (auto& mask : sc.masks) mask.assign(25, 0);
  sc.set(0, 2, 2, 1);
  const shape_info info = sc.build(b, 4, 4, true);
  EXPECT_EQ(info.m, 1);
  int nonzero = 0;
  for (int n = 0; n < 25; ++n) nonzero += (b.work_a[n] != 0.0f) + (b.shape_mask[n] != 0);
  EXPECT_EQ(nonzero, 2);
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(b.group_lengths[j], 0);
    EXPECT_EQ(b.group_cursor[j], 0);
  }
}

TEST(BuildShape, SumsInScanOrderUnderTheModulesRule) {
  // 2 x 2 block at the window centre: scan order (columns outer) adds
  // 1e8, 1, -1e8, 1 and gives 1 in single precision; row order would give 2.
  shape_case sc(2, 2, 2);  // f = 3, window centred on (0, 0) covers the image
  sc.image = {1e8, 1.0, -1e8, 1.0};
  for (auto& mask : sc.masks) mask.assign(9, 1);
  owned_blocks b(3);
  EXPECT_EQ(sc.build(b, 0, 0, false).sum, 1.0f);

  // Widened sums take the double samples: single(double(S) + x).
  sc.image = {0.1, 0.2, 0.3, 0.4};
  const shape_info wide = sc.build(b, 0, 0, false, shape_rules{false, true});
  float expected = 0.0f;
  for (double x : sc.image) expected = static_cast<float>(static_cast<double>(expected) + x);
  EXPECT_EQ(wide.sum, expected);
  const shape_info narrow = sc.build(b, 0, 0, false);
  float single = 0.0f;
  for (double x : sc.image) single = single + static_cast<float>(x);
  EXPECT_EQ(narrow.sum, single);
}

TEST(BuildShape, PacksASecondImageAtTheSameIndices) {
  shape_case sc(3, 9, 9);
  sc.set(0, 1, 2, 1);
  sc.set(0, 2, 2, 1);
  sc.set(0, 2, 3, 1);
  std::vector<double> pilot(81);
  for (int e = 0; e < 81; ++e) pilot[e] = -0.5 * e;
  std::vector<float> pilot_a(25, 9.0f);
  const tilvar::second_image second{pilot.data(), pilot_a.data()};
  owned_blocks b(5);
  const shape_info info =
      tilvar::build_shape(tilvar::runtime_size(3), b.view(), sc.sectors, sc.image.data(), 9, 9, 4,
                          4, true, shape_rules{false, true}, &second);
  EXPECT_EQ(info.m, 3);
  float expected = 0.0f;
  for (int n = 0; n < 25; ++n) {
    EXPECT_EQ(pilot_a[n] != 0.0f, b.work_a[n] != 0.0f) << n;
  }
  // Column lines: line 2 holds rows 3 and 4 of image column 4, line 3 row 4 of column 5.
  EXPECT_EQ(pilot_a[5 * 2 + 0], static_cast<float>(pilot[3 + 9 * 4]));
  EXPECT_EQ(pilot_a[5 * 2 + 1], static_cast<float>(pilot[4 + 9 * 4]));
  EXPECT_EQ(pilot_a[5 * 3 + 0], static_cast<float>(pilot[4 + 9 * 5]));
  for (int e : {3 + 9 * 4, 4 + 9 * 4, 4 + 9 * 5}) expected = static_cast<float>(static_cast<double>(expected) + pilot[e]);
  EXPECT_EQ(info.second_sum, expected);
}

#if TILVAR_BATCHES
// The builder of the size-specialised routines against the plain one, at
// every pixel of an image small enough that windows reach past each border
// (both at once at the corners): the same description and the same blocks,
// every byte of the mask included. Bytes outside the clipped window matter:
// the mean term's noise level reads all f*f of them and the line walks run
// along whole window rows and columns, so a byte left set there (the masks
// are united over the whole window before the clear) would count as a shape
// pixel outside the image.
template <int H>
void expect_plain_blocks_everywhere() {
  constexpr int f = 2 * H - 1;
  const int rows = f + 2, cols = f + 3, P = rows * cols;
  std::vector<double> image(P), pilot(P);
  for (int e = 0; e < P; ++e) {
    image[e] = 0.3 + 0.0173 * ((e * 7) % 23);
    pilot[e] = 0.6 - 0.0131 * ((e * 5) % 19);
  }
  const std::vector<std::vector<std::uint8_t>> masks = tilvar_fixture::sector_masks(H);
  owned_blocks plain(f), batched(f);
  std::vector<float> plain_second(f * f), batched_second(f * f);
  std::vector<std::int16_t> window_slot(f * f);
  tilvar::batch_blocks x{};
  x.window_slot = window_slot.data();
  struct Rules { shape_rules rules; bool second; };
  const Rules all_rules[] = {{hard_rules, false}, {coloured_rules, false}, {{false, true}, true}};
  int reach_left_of_image = 0;
  for (int l = 0; l < cols; ++l)
    for (int k = 0; k < rows; ++k) {
      std::int32_t h[8];
      for (int d = 0; d < 8; ++d) h[d] = 1 + (3 * k + 5 * l + d) % H;
      const std::uint8_t* sectors[8];
      for (int s = 0; s < 8; ++s) sectors[s] = masks[tilvar::sector_cell_index(s, h, H)].data();
      // Masks that reach left of a window clipped at the left border.
      for (int cc = 0; cc < H - 1 - l; ++cc)
        for (int rr = 0; rr < f; ++rr)
          for (int s = 0; s < 8; ++s) reach_left_of_image += sectors[s][rr + f * cc] != 0;
      for (const Rules& r : all_rules)
        for (bool by_columns : {false, true}) {
          // What an earlier shape left: nothing the builders may keep.
          for (owned_blocks* b : {&plain, &batched}) {
            std::fill(b->work_a.begin(), b->work_a.end(), 9.0f);
            std::fill(b->shape_mask.begin(), b->shape_mask.end(), std::uint8_t{0xA5});
            std::fill(b->line_lengths.begin(), b->line_lengths.end(), 7);
            std::fill(b->group_lengths.begin(), b->group_lengths.end(), 7);
            std::fill(b->group_cursor.begin(), b->group_cursor.end(), 7);
          }
          std::fill(plain_second.begin(), plain_second.end(), 9.0f);
          std::fill(batched_second.begin(), batched_second.end(), 9.0f);
          const tilvar::second_image plain_pilot{pilot.data(), plain_second.data()};
          const tilvar::second_image batched_pilot{pilot.data(), batched_second.data()};
          const shape_info a = tilvar::build_shape(tilvar::runtime_size(H), plain.view(), sectors,
                                                   image.data(), rows, cols, k, l, by_columns,
                                                   r.rules, r.second ? &plain_pilot : nullptr);
          const shape_info b = tilvar::build_shape_by_columns(
              tilvar::fixed_size<H>{}, batched.view(), x, sectors, image.data(), rows, cols, k, l,
              by_columns, r.rules, r.second ? &batched_pilot : nullptr);
          const std::string at = "h_max " + std::to_string(H) + ", pixel (" + std::to_string(k) +
                                 ", " + std::to_string(l) + ")" + (by_columns ? ", columns" : ", rows");
          ASSERT_EQ(a.m, b.m) << at;
          ASSERT_EQ(a.D, b.D) << at;
          ASSERT_EQ(std::memcmp(&a.sum, &b.sum, sizeof(float)), 0) << at;
          ASSERT_EQ(std::memcmp(&a.second_sum, &b.second_sum, sizeof(float)), 0) << at;
          ASSERT_EQ(plain.shape_mask, batched.shape_mask) << at;
          ASSERT_EQ(plain.line_lengths, batched.line_lengths) << at;
          ASSERT_EQ(plain.group_lengths, batched.group_lengths) << at;
          ASSERT_EQ(plain.group_cursor, batched.group_cursor) << at;
          ASSERT_EQ(std::memcmp(plain.work_a.data(), batched.work_a.data(), sizeof(float) * f * f), 0) << at;
          ASSERT_EQ(std::memcmp(plain_second.data(), batched_second.data(), sizeof(float) * f * f), 0) << at;
        }
    }
  EXPECT_GT(reach_left_of_image, 0);
}

TEST(BuildShapeByColumns, GivesThePlainBlocksAtEveryBorder) {
  expect_plain_blocks_everywhere<2>();  // a mask under sixteen bytes
  expect_plain_blocks_everywhere<4>();
  expect_plain_blocks_everywhere<7>();
}
#endif

}  // namespace
