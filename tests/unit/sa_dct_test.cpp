/*
 * Unit tests for the shape-adaptive DCT passes in tilvar. In every test f = 2h - 1 for the size h
 * passed to runtime_size. Shapes are packed as lines in work_a; sa_dct_forward leaves the
 * coefficients grouped in work_b and sets group_lengths, and the inverse and scatter put values
 * back at their window positions under shape_mask. Reference results are rebuilt with rule_sum and
 * group_index and compared bit for bit, or within a small tolerance after a full round trip.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "shared/sa_dct.hpp"
#include "shared/sizes.hpp"
#include "unit/blocks.hpp"

namespace {

using tilvar::runtime_size;
using tilvar_test::owned_blocks;

// Identity matrices of every size: the passes then only move coefficients,
// which shows where each one goes.
struct identity_matrices {
  // Matrix n sits at index n - 1, stored as n*n values with element (a, b) at a + n*b, the layout
  // rule_sum reads; table[n - 1] lets a pass pick its matrix by line length.
  explicit identity_matrices(int f) {
    for (int n = 1; n <= f; ++n) {
      std::vector<double> I(n * n, 0.0);
      for (int d = 0; d < n; ++d) I[d + n * d] = 1.0;
      cells.push_back(I);
    }
    for (const auto& c : cells) table.push_back(c.data());
  }
  std::vector<std::vector<double>> cells;
  std::vector<const double*> table;
};

struct dct_set {
  // dct_matrices(f) supplies one matrix per size; table is built the same way as in
  // identity_matrices, so either set can be handed to the transforms.
  explicit dct_set(int f) : cells(tilvar_fixture::dct_matrices(f)) {
    for (const auto& c : cells) table.push_back(c.data());
  }
  std::vector<std::vector<double>> cells;
  std::vector<const double*> table;
};

// The description build_shape would give a shape with these lines.
tilvar::shape_info lines_of(int D, bool columns_first = false) {
  tilvar::shape_info shape{};
  shape.D = D;
  shape.columns_first = columns_first;
  return shape;
}

// Packs lines of the given lengths with values 10*line + position + 1.
int pack_lines(owned_blocks& b, int f, const std::vector<int>& lengths) {
  int D = 0;
  std::fill(b.work_a.begin(), b.work_a.end(), 0.0f);
  for (int j = 0; j < f; ++j) {
    const int n = j < static_cast<int>(lengths.size()) ? lengths[j] : 0;
    b.line_lengths[j] = n;
    b.group_lengths[j] = 0;
    b.group_cursor[j] = 0;
    for (int q = 0; q < n; ++q) b.work_a[f * j + q] = static_cast<float>(10 * j + q + 1);
    D = std::max(D, n);
  }
  return D;
}

TEST(Regrouping, WorkedExamples) {
  const int f = 5;
  identity_matrices id(f);
  struct Case {
    std::vector<int> lengths;
    bool proportional;
    std::vector<int> group_lengths;
    std::vector<std::vector<float>> groups;  // the values of each group, in order
  };
  // Ordinarily element q of every line joins group q. Proportionally, a shorter line is spread
  // over the D groups: with D = 4 the length-2 line lands in groups 0 and 2, and with D = 5 the
  // length-3 line lands in groups 0, 1 and 3.
  const Case cases[] = {
      {{4, 2}, false, {2, 2, 1, 1}, {{1, 11}, {2, 12}, {3}, {4}}},
      {{4, 2}, true, {2, 1, 2, 1}, {{1, 11}, {2}, {3, 12}, {4}}},
      {{5, 3}, true, {2, 2, 1, 2, 1}, {{1, 11}, {2, 12}, {3}, {4, 13}, {5}}},
      // An empty line keeps its index: line 2's samples come from 2f + i,
      // and each group lists line 0 before line 2.
      {{2, 0, 3}, false, {2, 2, 1}, {{1, 21}, {2, 22}, {23}}},
      // Equal lengths give the same groups under both alignments.
      {{3, 3}, true, {2, 2, 2}, {{1, 11}, {2, 12}, {3, 13}}},
  };
  for (const Case& c : cases) {
    owned_blocks b(f);
    const int D = pack_lines(b, f, c.lengths);
    // Identity matrices turn both passes into plain moves, so work_b shows exactly where each
    // sample ends up, with group t filling work_b from f*t.
    tilvar::sa_dct_forward(runtime_size(3), b.view(), lines_of(D), id.table.data(), c.proportional);
    std::vector<float> expected(f * f, 0.0f);
    for (std::size_t t = 0; t < c.groups.size(); ++t) {
      EXPECT_EQ(b.group_lengths[t], c.group_lengths[t]) << "group " << t;
      for (std::size_t e = 0; e < c.groups[t].size(); ++e) expected[f * t + e] = c.groups[t][e];
    }
    // expected starts all zero, so every slot outside the groups must also come out zero.
    for (int n = 0; n < f * f; ++n) EXPECT_EQ(b.work_b[n], expected[n]) << "index " << n;
  }
}

// The passes as the accumulation rule reads: each output a sequential sum.
float rule_sum(const double* T, int n, bool transposed, int out, const float* in) {
  // Element (a, b) is read at a + n*b; transposed swaps the indices, so the same table also serves
  // the inverse passes.
  auto t = [&](int a, int b) { return transposed ? T[b + n * a] : T[a + n * b]; };
  // Each product is formed in double from the unrounded matrix element, and the sum is rounded to
  // float after every term, starting from the first product alone.
  float s = static_cast<float>(static_cast<double>(in[0]) * t(out, 0));
  for (int c = 1; c < n; ++c)
    s = static_cast<float>(static_cast<double>(in[c]) * t(out, c) + static_cast<double>(s));
  return s;
}

// A random shape: line lengths, window mask and samples.
struct random_shape {
  // f = 2*h_max - 1, the block size the tests pair with runtime_size(h_max).
  random_shape(int h_max, unsigned seed, bool columns_first) : f(2 * h_max - 1), by_columns(columns_first) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> len(0, f);
    std::uniform_real_distribution<float> val(-1.0f, 1.0f);
    lengths.resize(f);
    mask.assign(f * f, 0);
    for (int j = 0; j < f; ++j) {
      // The length is drawn from 0..f and zeroed whenever gen() % 3 is 0, roughly one line in
      // three.
      lengths[j] = len(gen) * (gen() % 3 != 0);  // some empty lines
      // The shape pixels of line j: the first lengths[j] positions of a
      // random subset of the line.
      std::vector<int> pos(f);
      for (int p = 0; p < f; ++p) pos[p] = p;
      std::shuffle(pos.begin(), pos.end(), gen);
      for (int k = 0; k < lengths[j]; ++k) {
        // With columns_first, line j is the contiguous run from f*j; otherwise it steps by f from
        // j.
        const int w = columns_first ? pos[k] + f * j : j + f * pos[k];
        mask[w] = 255;
      }
    }
    // All f*f samples are drawn, but load copies only the first lengths[j] of each line.
    for (int n = 0; n < f * f; ++n) samples.push_back(val(gen));
  }
  // Copies the mask and each line's samples into the block, zeroes the other work_a slots and the
  // group state, and returns the longest line length as D.
  int load(owned_blocks& b) const {
    int D = 0;
    std::fill(b.work_a.begin(), b.work_a.end(), 0.0f);
    std::copy(mask.begin(), mask.end(), b.shape_mask.begin());
    for (int j = 0; j < f; ++j) {
      b.line_lengths[j] = lengths[j];
      b.group_lengths[j] = 0;
      b.group_cursor[j] = 0;
      for (int q = 0; q < lengths[j]; ++q) b.work_a[f * j + q] = samples[f * j + q];
      D = std::max(D, lengths[j]);
    }
    return D;
  }
  int f;
  bool by_columns;
  std::vector<int> lengths;
  std::vector<std::uint8_t> mask;
  std::vector<float> samples;
};

TEST(SaDct, ForwardMatchesTheAccumulationRuleBitForBit) {
  const int h = 6, f = 11;
  dct_set dct(f);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    for (bool proportional : {false, true}) {
      const random_shape shape(h, seed, seed % 2 == 0);
      owned_blocks b(f);
      const int D = shape.load(b);
      // With the NaN fill, memcmp fails unless the forward pass writes every slot of work_b, zeros
      // included.
      std::fill(b.work_b.begin(), b.work_b.end(), std::numeric_limits<float>::quiet_NaN());
      tilvar::sa_dct_forward(runtime_size(h), b.view(), lines_of(D), dct.table.data(), proportional);

      // Reference: first pass per line, regroup, second pass per group.
      std::vector<std::vector<float>> groups(f);
      // Reference forward pass: a line of length n goes through matrix n - 1, and its coefficient
      // q is appended to group group_index(q, n, D, proportional) in line order. Then group t of
      // size k goes through matrix k - 1.
      for (int j = 0; j < f; ++j) {
        const int n = shape.lengths[j];
        for (int q = 0; q < n; ++q) {
          const float y = rule_sum(dct.table[n - 1], n, false, q, &shape.samples[f * j]);
          groups[tilvar::group_index(q, n, D, proportional)].push_back(y);
        }
      }
      std::vector<float> expected(f * f, 0.0f);
      for (int t = 0; t < D; ++t) {
        const int k = static_cast<int>(groups[t].size());
        ASSERT_EQ(b.group_lengths[t], k);
        for (int e = 0; e < k; ++e) expected[f * t + e] = rule_sum(dct.table[k - 1], k, false, e, groups[t].data());
      }
      // memcmp compares bits, so the transform must follow the sequential float accumulation
      // exactly, down to the sign of zero.
      ASSERT_EQ(std::memcmp(expected.data(), b.work_b.data(), sizeof(float) * f * f), 0)
          << "seed " << seed << (proportional ? " proportional" : " ordinary");
    }
  }
}

TEST(SaDct, InverseRestoresEveryShapePixelAtItsWindowPosition) {
  const int h = 7, f = 13;
  dct_set dct(f);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    for (bool proportional : {false, true}) {
      const random_shape shape(h, seed, seed % 3 == 0);
      owned_blocks b(f);
      const int D = shape.load(b);
      const auto view = b.view();
      tilvar::sa_dct_forward(runtime_size(h), view, lines_of(D), dct.table.data(), proportional);
      tilvar::sa_dct_inverse(runtime_size(h), view, lines_of(D, shape.by_columns), dct.table.data(), proportional);
      // Mask pixels along line j are visited in increasing position, and the k-th one must receive
      // the line's k-th sample; pixels outside the mask must be exactly zero.
      for (int j = 0; j < f; ++j) {
        int k = 0;
        for (int pos = 0; pos < f; ++pos) {
          const int w = shape.by_columns ? pos + f * j : j + f * pos;
          if (shape.mask[w] == 0) {
            EXPECT_EQ(b.work_b[w], 0.0f);
          } else {
            // The tolerance absorbs rounding through two float passes in each direction.
            EXPECT_NEAR(b.work_b[w], shape.samples[f * j + k], 2e-6) << "seed " << seed;
            ++k;
          }
        }
      }
    }
  }
}

TEST(SaDct, InverseLinesMatchTheTransposedRuleBitForBit) {
  const int h = 5, f = 9;
  dct_set dct(f);
  const random_shape shape(h, 42, false);
  owned_blocks b(f);
  const int D = shape.load(b);
  const auto view = b.view();
  tilvar::sa_dct_forward(runtime_size(h), view, lines_of(D), dct.table.data(), true);
  // Perturb the coefficients as a filter would, then invert.
  for (int n = 0; n < f * f; n += 3) b.work_b[n] *= 0.5f;
  // The reference reads these copies of the coefficients and group lengths, taken before the
  // inverse runs on work_b.
  const std::vector<float> coeffs = b.work_b;
  std::vector<std::int32_t> groups(b.group_lengths);
  tilvar::sa_dct_inverse_lines(runtime_size(h), view, lines_of(D), dct.table.data(), true, b.work_b.data());

  std::vector<std::vector<float>> back(f);
  // Inverse second pass: group t of size groups[t] goes through the transposed matrix for that
  // size.
  for (int t = 0; t < D; ++t)
    for (int e = 0; e < groups[t]; ++e)
      back[t].push_back(rule_sum(dct.table[groups[t] - 1], groups[t], true, e, &coeffs[f * t]));
  // Per-group cursors hand each line its coefficients in line order, the order in which the
  // forward reference appended them.
  std::vector<int> cursor(f, 0);
  for (int j = 0; j < f; ++j) {
    const int n = shape.lengths[j];
    std::vector<float> line;
    for (int q = 0; q < n; ++q) {
      const int t = tilvar::group_index(q, n, D, true);
      line.push_back(back[t][cursor[t]++]);
    }
    for (int i = 0; i < n; ++i) {
      const float expected = rule_sum(dct.table[n - 1], n, true, i, line.data());
      // The inverse leaves line j, position i, in work_a, and it must match the transposed rule
      // bit for bit.
      EXPECT_EQ(std::memcmp(&expected, &b.work_a[f * j + i], sizeof(float)), 0) << j << "," << i;
    }
  }
}

TEST(SaDct, OnePixelShapeAndEmptyShape) {
  const int f = 5;
  std::vector<double> t1 = {-2.0};
  identity_matrices id(f);
  // T_1 is replaced by -2, so the lone sample is scaled twice: 21 becomes -42 after the line pass
  // and 84 after the group pass.
  id.table[0] = t1.data();
  owned_blocks b(f);
  int D = pack_lines(b, f, {0, 0, 1});  // the single sample 21 on line 2
  b.shape_mask[2 + f * 2] = 255;
  tilvar::sa_dct_forward(runtime_size(3), b.view(), lines_of(D), id.table.data(), true);
  EXPECT_EQ(b.work_b[0], 4.0f * 21.0f);  // T_1(0,0)^2 times the sample
  for (int n = 1; n < f * f; ++n) EXPECT_EQ(b.work_b[n], 0.0f);

  // With no lines D is 0; work_b is prefilled with 5 to show that forward and inverse still clear
  // the whole block.
  D = pack_lines(b, f, {});
  std::fill(b.work_b.begin(), b.work_b.end(), 5.0f);
  tilvar::sa_dct_forward(runtime_size(3), b.view(), lines_of(D), id.table.data(), false);
  tilvar::sa_dct_inverse(runtime_size(3), b.view(), lines_of(D), id.table.data(), false);
  for (int n = 0; n < f * f; ++n) EXPECT_EQ(b.work_b[n], 0.0f);
}

TEST(SaDct, SecondPairSharesTheGroups) {
  const int h = 4, f = 7;
  dct_set dct(f);
  const random_shape shape(h, 9, true);
  owned_blocks b(f), alone(f);
  const int D = shape.load(b);
  shape.load(alone);
  std::vector<float> pilot_a(f * f), pilot_b(f * f);
  for (int n = 0; n < f * f; ++n) pilot_a[n] = b.work_a[n] * -3.0f;
  // pilot_a holds the shape's samples times -3 and is transformed alongside the main pair into
  // pilot_b.
  const tilvar::second_blocks second{pilot_a.data(), pilot_b.data()};
  tilvar::sa_dct_forward(runtime_size(h), b.view(), lines_of(D), dct.table.data(), true, &second);
  tilvar::sa_dct_forward(runtime_size(h), alone.view(), lines_of(D), dct.table.data(), true);
  // Adding the second pair must leave the main pair's coefficients and its groups exactly as when
  // transformed alone.
  EXPECT_EQ(b.work_b, alone.work_b);
  EXPECT_EQ(b.group_lengths, alone.group_lengths);
  // The transform is linear, so pilot_b is -3 times work_b up to float rounding.
  for (int n = 0; n < f * f; ++n) EXPECT_NEAR(pilot_b[n], -3.0f * b.work_b[n], 1e-5) << n;
}

TEST(SaDct, ScatterNeverLeavesTheBlockWhenMaskAndLengthsDisagree) {
  // Line 4 (a window row) claims 5 pixels but the mask holds 2 there. Beyond
  // the block the mask reads "inside" and the value block holds sentinels:
  // a walk that ran past the line's end would write there.
  const int f = 5, g = 25;
  owned_blocks b(f);
  std::vector<std::uint8_t> mask(2 * g, 255);
  std::fill(mask.begin(), mask.begin() + g, 0);
  mask[4 + f * 1] = mask[4 + f * 3] = 255;
  std::vector<float> values(2 * g, 7.0f);
  tilvar::shape_blocks view = b.view();
  // The view points at arrays twice the block size, so any write past index g lands in memory the
  // test can inspect.
  view.shape_mask = mask.data();
  view.work_b = values.data();
  std::fill(b.line_lengths.begin(), b.line_lengths.end(), 0);
  b.line_lengths[4] = 5;
  for (int q = 0; q < 5; ++q) b.work_a[f * 4 + q] = static_cast<float>(q + 1);
  for (bool by_columns : {false, true}) {
    tilvar::sa_dct_scatter(runtime_size(3), view, lines_of(5, by_columns));
    for (int n = g; n < 2 * g; ++n) ASSERT_EQ(values[n], 7.0f) << "index " << n;
  }
  // As rows, line 4's two mask pixels got the line's first two values.
  tilvar::sa_dct_scatter(runtime_size(3), view, lines_of(5, false));
  EXPECT_EQ(values[4 + f * 1], 1.0f);
  EXPECT_EQ(values[4 + f * 3], 2.0f);
}

}  // namespace
