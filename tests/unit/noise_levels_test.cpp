#include "tilvar_colhard/noise_levels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dft/dft2_half.hpp"
#include "fixtures/realistic.hpp"
#include "shared/sa_dct.hpp"
#include "shared/shape.hpp"
#include "shared/sizes.hpp"
#include "unit/blocks.hpp"
#include "unit/vector_forms.hpp"

namespace {

using std::size_t;
using tilvar::runtime_size;
using tilvar_test::owned_blocks;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The transform regions, spectrum and table of one grid side.
struct grid_owner {
  grid_owner(int n, std::vector<double> spectrum, double sigma)
      : N(n),
        psd(std::move(spectrum)),
        sigma(sigma),
        in(static_cast<size_t>(n) * n, 0.0f),
        half(2 * static_cast<size_t>(n) * (n / 2 + 1), kNaN),
        out(2 * static_cast<size_t>(n / 2 + 1) * n, kNaN) {
    if (n != 32) {
      table.resize(2 * static_cast<size_t>(n) * n);
      tilvar::build_exp_table(n, table.data());
    }
  }
  tilvar::noise_grid view() {
    return {N,         psd.data(),  sigma,     table.empty() ? nullptr : table.data(),
            in.data(), half.data(), out.data()};
  }
  int N;
  std::vector<double> psd;
  double sigma;
  std::vector<float> in, half, out, table;
};

// A spectrum with no symmetry and a wide range of values, so that every
// weight, every position and the order of the sum show in the last bits.
std::vector<double> uneven_spectrum(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-3.0, 3.0);
  std::vector<double> p(static_cast<size_t>(n) * n);
  for (double& v : p) v = std::exp(dist(gen));
  return p;
}

// A shape in its blocks: mask, lines, coefficients (in work_b) as
// sa_dct_forward leaves them, with proportional alignment.
struct shape_case {
  explicit shape_case(int h_max) : h(h_max), f(2 * h_max - 1), blocks(f) {
    dct = tilvar_fixture::dct_matrices(f);
    for (const auto& T : dct) dct_table.push_back(T.data());
  }
  runtime_size size() const { return runtime_size(h); }
  tilvar::shape_blocks view() { return blocks.view(); }
  const float* coefficients() const { return blocks.work_b.data(); }

  int h, f;
  owned_blocks blocks;
  std::vector<std::vector<double>> dct;
  std::vector<const double*> dct_table;
  tilvar::shape_info info{};
};

// Builds a shape from its window mask, packing sample(rr, cc) along lines,
// then runs the forward passes.
template <class Sample>
void make_shape(shape_case& s, const std::vector<std::uint8_t>& mask, bool columns_first,
                Sample sample) {
  const int f = s.f;
  owned_blocks& b = s.blocks;
  std::fill(b.work_a.begin(), b.work_a.end(), 0.0f);
  b.shape_mask = mask;
  s.info = tilvar::shape_info{};
  s.info.columns_first = columns_first;
  for (int j = 0; j < f; ++j) {
    b.line_lengths[j] = b.group_lengths[j] = b.group_cursor[j] = 0;
    for (int pos = 0; pos < f; ++pos) {
      const int rr = columns_first ? pos : j, cc = columns_first ? j : pos;
      if (mask[rr + f * cc] == 0) continue;
      b.work_a[f * j + b.line_lengths[j]++] = sample(rr, cc);
      ++s.info.m;
    }
    s.info.D = std::max(s.info.D, b.line_lengths[j]);
  }
  tilvar::sa_dct_forward(s.size(), s.view(), s.info, s.dct_table.data(), true);
}

// A realistic shape: a large one (three quarters of the pixels of a 40 x 40
// noisy test image have smaller ones), with columns for lines, so that the
// grid holds it transposed.
void make_realistic_shape(shape_case& s) {
  const tilvar_fixture::hard_inputs in = tilvar_fixture::make_hard_inputs(40, 40, s.h);
  const std::size_t i = tilvar_fixture::pixel_by_shape_size(in, 0.75, s.view());
  s.info = tilvar_fixture::transformed_shape(in, i, 1, s.view());
  s.dct = in.dct;
  s.dct_table.clear();
  for (const auto& T : s.dct) s.dct_table.push_back(T.data());
}

// Weights of the rows of the half spectrum, k1 = 0..N/2, written out per side.
std::vector<double> row_weights(int N) {
  std::vector<double> w(N / 2 + 1, 2.0);
  w[0] = 1.0;
  if (N % 2 == 0) w[N / 2] = 1.0;
  return w;
}

// The level of a grid, evaluated plainly from the rules: the whole transform,
// then the sum over k2 outside and k1 inside, weight times P in double, times
// the single-precision squared magnitude.
float plain_level(const std::vector<float>& grid, const std::vector<double>& psd, int N,
                  double sigma, const std::vector<double>& weights,
                  const std::vector<float>& table) {
  const size_t n = N;
  std::vector<float> half(2 * n * (n / 2 + 1)), out(2 * (n / 2 + 1) * n);
  tilvar::dft2_half(grid.data(), half.data(), out.data(), N,
                    table.empty() ? nullptr : table.data());
  double E = 0.0;
  for (size_t k2 = 0; k2 < n; ++k2)
    for (size_t k1 = 0; k1 < weights.size(); ++k1) {
      const float re = out[2 * (k1 * n + k2)], im = out[2 * (k1 * n + k2) + 1];
      const float sq = re * re + im * im;
      E += (weights[k1] * psd[k1 + n * k2]) * static_cast<double>(sq);
    }
  return static_cast<float>(std::sqrt(E / (static_cast<double>(N) * N)) * sigma);
}

// The grid of window-layout values v (f x f, rr + f*cc): (rr, cc) at
// rr + N*cc, or transposed when the lines are columns.
std::vector<float> window_to_grid(const std::vector<float>& v, int f, int N, bool columns_first) {
  std::vector<float> grid(static_cast<size_t>(N) * N, 0.0f);
  for (int cc = 0; cc < f; ++cc)
    for (int rr = 0; rr < f; ++rr) {
      const size_t cell =
          columns_first ? cc + static_cast<size_t>(N) * rr : rr + static_cast<size_t>(N) * cc;
      grid[cell] = v[rr + f * cc];
    }
  return grid;
}

// Every coefficient level by the plain route: the whole inverse (with its
// scatter to window layout) of the unit coefficient in blocks of its own,
// the window laid on the grid, the plain level.
std::vector<float> plain_coef_levels(const shape_case& s, grid_owner& g) {
  const int f = s.f;
  const std::vector<double> weights = row_weights(g.N);
  std::vector<float> levels(static_cast<size_t>(f) * f);
  for (int Q = 0; Q < f * f; ++Q) {
    if (s.coefficients()[Q] == 0.0f) {
      levels[Q] = 0.0f;
      continue;
    }
    owned_blocks b = s.blocks;
    std::fill(b.work_a.begin(), b.work_a.end(), 0.0f);
    std::fill(b.work_b.begin(), b.work_b.end(), 0.0f);
    std::fill(b.group_cursor.begin(), b.group_cursor.end(), 0);
    b.work_b[Q] = 1.0f;
    tilvar::sa_dct_inverse(s.size(), b.view(), s.info, s.dct_table.data(), true);
    levels[Q] = plain_level(window_to_grid(b.work_b, f, g.N, s.info.columns_first), g.psd, g.N,
                            g.sigma, weights, g.table);
  }
  return levels;
}

float plain_dc_level(const shape_case& s, grid_owner& g) {
  const float v = static_cast<float>(1.0 / std::sqrt(static_cast<double>(s.info.m)));
  std::vector<float> window(static_cast<size_t>(s.f) * s.f, 0.0f);
  for (size_t w = 0; w < window.size(); ++w)
    if (s.blocks.shape_mask[w] != 0) window[w] = v;
  return plain_level(window_to_grid(window, s.f, g.N, s.info.columns_first), g.psd, g.N, g.sigma,
                     row_weights(g.N), g.table);
}

// The lanes' regions of a form for a grid side and path, in a block of their
// own; NaN before the first use.
template <tilvar::transform_path Path = tilvar::transform_path::by_size>
struct lane_owner {
  lane_owner(tilvar::vector_form form, runtime_size sz, int N) {
    tilvar::arena measure;
    tilvar::carve_noise_lanes<Path>(measure, sz, N, form);
    block.assign(measure.used() / sizeof(float) + 1, kNaN);
    tilvar::arena regions(block.data());
    lanes = tilvar::carve_noise_lanes<Path>(regions, sz, N, form);
  }
  int width(int N) const {
    return tilvar::path_lanes(*lanes.kernels, tilvar::takes_unrolled<Path>(N));
  }
  std::vector<float> block;
  tilvar::noise_lanes lanes{};
};

std::vector<float> coef_levels(shape_case& s, grid_owner& g) {
  std::vector<float> levels(static_cast<size_t>(s.f) * s.f, kNaN);
  tilvar::compute_coef_noise_std(s.size(), s.view(), s.info, s.dct_table.data(), s.coefficients(),
                                 g.view(), levels.data());
  return levels;
}

float dc_level(shape_case& s, grid_owner& g) {
  return tilvar::compute_dc_noise_std(s.size(), s.blocks.shape_mask.data(), s.info, g.view());
}

// ------------------------------------------------------------------ levels

// Every level of a realistic shape, bit for bit, against the plain route, on
// the unrolled path (32) and the table path (24 with the grid barely larger
// than the window, 40), with a spectrum that has no symmetry; and the shape's
// blocks come back as they went in.
TEST(NoiseLevels, RealisticShapeMatchesThePlainEvaluation) {
  shape_case s(8);
  make_realistic_shape(s);
  const owned_blocks before = s.blocks;
  int transforms = 0;
  for (int Q = 0; Q < s.f * s.f; ++Q) transforms += s.coefficients()[Q] != 0.0f ? 1 : 0;
  ASSERT_GT(transforms, 60);
  ASSERT_LT(transforms, s.f * s.f);
  for (const int N : {32, 24, 40}) {
    grid_owner g(N, uneven_spectrum(N, 3), 0.3);
    const std::vector<float> want = plain_coef_levels(s, g);
    const std::vector<float> got = coef_levels(s, g);
    for (int Q = 0; Q < s.f * s.f; ++Q)
      ASSERT_EQ(bits(got[Q]), bits(want[Q])) << "N " << N << " Q " << Q;
    EXPECT_EQ(bits(dc_level(s, g)), bits(plain_dc_level(s, g))) << "N " << N;
    EXPECT_EQ(s.blocks.work_b, before.work_b);
    EXPECT_EQ(s.blocks.shape_mask, before.shape_mask);
    EXPECT_EQ(s.blocks.line_lengths, before.line_lengths);
    EXPECT_EQ(s.blocks.group_lengths, before.group_lengths);
  }
}

// A matrix entry that is infinite or NaN turns the products with zeros of
// the inverse passes into NaN: the levels follow the passes there too (the
// same bits, or NaN where the plain route gives NaN).
TEST(NoiseLevels, NonFiniteMatricesFollowTheFullPasses) {
  for (const double bad :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    shape_case s(5);
    make_realistic_shape(s);
    const int n = s.blocks.line_lengths[s.f / 2];  // a length the shape uses
    ASSERT_GT(n, 1);
    s.dct[n - 1][n * n - 1] = bad;  // T_n(n-1, n-1)
    grid_owner g(24, uneven_spectrum(24, 4), 0.6);
    const std::vector<float> want = plain_coef_levels(s, g);
    const std::vector<float> got = coef_levels(s, g);
    int nan_levels = 0;
    for (int Q = 0; Q < s.f * s.f; ++Q) {
      if (std::isnan(want[Q])) {
        ++nan_levels;
        EXPECT_TRUE(std::isnan(got[Q])) << Q;
      } else {
        EXPECT_EQ(bits(got[Q]), bits(want[Q])) << Q;
      }
    }
    EXPECT_GT(nan_levels, 0);
  }
}

// With a constant spectrum p and orthonormal matrices every basis image and
// the normalised indicator have unit energy: every level is sigma sqrt(p),
// for every side (the odd ones weigh their rows 1, 2, ..., 2 and N = 1 counts
// row 0 once; weighing the last odd row 1, or row 0 of N = 1 twice, misses
// by far more than the rounding).
TEST(NoiseLevels, ConstantSpectrumGivesSigmaRootP) {
  const double p = 2.25, sigma = 0.1;
  const float want = static_cast<float>(sigma * std::sqrt(p));
  struct Case {
    int h_max, N;
  };
  for (const Case c : {Case{8, 32}, Case{8, 16}, Case{8, 40}, Case{8, 33}, Case{2, 3}, Case{2, 4},
                       Case{1, 1}, Case{1, 2}}) {
    shape_case s(c.h_max);
    if (c.h_max > 1) {
      make_realistic_shape(s);
    } else {
      make_shape(s, {1}, false, [](int, int) { return 0.5f; });
    }
    grid_owner g(c.N, std::vector<double>(static_cast<size_t>(c.N) * c.N, p), sigma);
    const std::vector<float> levels = coef_levels(s, g);
    for (int Q = 0; Q < s.f * s.f; ++Q) {
      if (s.coefficients()[Q] == 0.0f) continue;
      EXPECT_NEAR(levels[Q], want, 5e-7 * want) << "N " << c.N << " Q " << Q;
    }
    EXPECT_NEAR(dc_level(s, g), want, 5e-7 * want) << "N " << c.N;
  }
}

// A one-pixel shape (T_1 = 1): its basis image and its indicator are both 1
// at one cell, so the two levels are the same bits.
TEST(NoiseLevels, OnePixelShapeHasEqualCoefficientAndMeanLevels) {
  for (const int N : {32, 17}) {
    shape_case s(4);
    std::vector<std::uint8_t> mask(s.f * s.f, 0);
    mask[3 + s.f * 5] = 9;
    make_shape(s, mask, false, [](int, int) { return -0.75f; });
    grid_owner g(N, uneven_spectrum(N, 5), 0.2);
    const std::vector<float> levels = coef_levels(s, g);
    ASSERT_NE(s.coefficients()[0], 0.0f);
    EXPECT_GT(levels[0], 0.0f);
    EXPECT_EQ(bits(levels[0]), bits(dc_level(s, g))) << N;
    for (int Q = 1; Q < s.f * s.f; ++Q) EXPECT_EQ(bits(levels[Q]), bits(0.0f)) << Q;
  }
}

// A shape whose lines are columns and its transpose with rows for lines lie
// on the grid alike: the same levels at the same indices. The same shape with
// rows for lines lies differently, and its levels differ, which shows that
// the spectrum and the shape can tell the orientations apart.
TEST(NoiseLevels, ColumnsFirstShapeEqualsItsTransposeWithRows) {
  shape_case a(5), t(5), r(5);
  const int f = a.f;
  std::vector<std::uint8_t> mask(f * f, 0), transposed(f * f, 0);
  for (int cc = 0; cc < f; ++cc)
    for (int rr = 0; rr < f; ++rr)
      if ((rr >= 2 && cc <= rr + 1 && cc >= 1) || (rr == 0 && cc == 4) || (rr == 7 && cc == 8))
        mask[rr + f * cc] = transposed[cc + f * rr] = 1;
  const auto sample = [](int rr, int cc) { return 0.1f * rr - 0.07f * cc * cc + 0.3f; };
  make_shape(a, mask, true, sample);
  make_shape(t, transposed, false, [&](int rr, int cc) { return sample(cc, rr); });
  make_shape(r, mask, false, sample);
  for (const int N : {32, 21}) {
    grid_owner g(N, uneven_spectrum(N, 7), 1.0);
    const std::vector<float> la = coef_levels(a, g), lt = coef_levels(t, g), lr = coef_levels(r, g);
    ASSERT_EQ(a.blocks.work_b, t.blocks.work_b);
    for (int Q = 0; Q < f * f; ++Q) EXPECT_EQ(bits(la[Q]), bits(lt[Q])) << "N " << N << " Q " << Q;
    EXPECT_EQ(bits(dc_level(a, g)), bits(dc_level(t, g)));
    EXPECT_NE(la, lr);
    EXPECT_NE(bits(dc_level(a, g)), bits(dc_level(r, g)));
  }
}

// Coefficients of +0 and -0 get level +0 and run no transform (dft_out keeps
// its NaNs when all are zero); a NaN coefficient gets the same finite level
// as any nonzero value at its index.
TEST(NoiseLevels, ZeroCoefficientsSkipAndNaNDoesNot) {
  shape_case s(6);
  make_realistic_shape(s);
  grid_owner g(32, uneven_spectrum(32, 9), 0.5);
  const std::vector<float> base = coef_levels(s, g);
  std::vector<float>& c = s.blocks.work_b;
  const int plus = 0, minus = s.f, nan_at = 1;  // group positions (groups 0 and 1, element 0 and 1)
  ASSERT_GT(base[plus], 0.0f);
  ASSERT_GT(base[minus], 0.0f);
  ASSERT_GT(base[nan_at], 0.0f);
  c[plus] = 0.0f;
  c[minus] = -0.0f;
  c[nan_at] = kNaN;
  const std::vector<float> changed = coef_levels(s, g);
  for (int Q = 0; Q < s.f * s.f; ++Q) {
    const float want = Q == plus || Q == minus ? 0.0f : base[Q];
    EXPECT_EQ(bits(changed[Q]), bits(want)) << Q;
  }
  std::fill(c.begin(), c.end(), 0.0f);
  for (size_t Q = 0; Q < c.size(); Q += 2) c[Q] = -0.0f;
  std::fill(g.out.begin(), g.out.end(), kNaN);
  for (const float level : coef_levels(s, g)) EXPECT_EQ(bits(level), bits(0.0f));
  for (const float v : g.out) EXPECT_TRUE(std::isnan(v));
}

// ------------------------------------------------------------- the weights

// basis_noise_std on grids of every parity: weights 1, 2, ..., 2, 1 for an
// even side and 1, 2, ..., 2 for an odd one. Each plausible alternative (the
// last odd row weighed 1, row 0 of N = 1 twice, the last even row weighed 2)
// gives other bits for these values, which is asserted first.
TEST(NoiseLevels, RowWeights) {
  for (const int N : {1, 2, 3, 4, 5, 32, 33, 40}) {
    const int f = std::min(N, 15);
    grid_owner g(N, uneven_spectrum(N, 11 + N), 0.7);
    std::mt19937 gen(N);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int b = 0; b < f; ++b)
      for (int a = 0; a < f; ++a) g.in[a + static_cast<size_t>(N) * b] = dist(gen);
    const std::vector<float> grid = g.in;
    const float want = plain_level(grid, g.psd, N, g.sigma, row_weights(N), g.table);
    std::vector<double> other = row_weights(N);
    if (N % 2 == 1 && N > 1) other.back() = 1.0;
    if (N == 1) other[0] = 2.0;
    if (N % 2 == 0) other.back() = 2.0;
    ASSERT_NE(bits(plain_level(grid, g.psd, N, g.sigma, other, g.table)), bits(want)) << N;
    EXPECT_EQ(bits(tilvar::basis_noise_std(g.view(), f)), bits(want)) << "N " << N;
    EXPECT_EQ(bits(tilvar::basis_noise_std(g.view(), N)), bits(want)) << "N " << N;
  }
}

// The energy is summed in double, over k2 outside and k1 inside. An impulse
// makes every |U|^2 exactly 1, so the terms are the weighted spectrum values
// themselves: P(0, 0) = 2^60 swallows the rest of column 0 before
// P(0, 1) = -2^60 cancels it, whereas k1 outside cancels first and keeps
// them; and after 2^26 a single-precision sum rounds away what a double one
// keeps. Both alternatives are asserted to differ first.
TEST(NoiseLevels, EnergyIsSummedOverK2OutsideInDouble) {
  for (const int N : {32, 12}) {
    const size_t n = N;
    std::vector<double> psd = uneven_spectrum(N, 21);
    psd[0] = 0x1p60;
    for (size_t k1 = 1; k1 <= n / 2; ++k1) psd[k1] = 60.0;  // twice 60 is below half an ulp of 2^60
    psd[n] = -0x1p60;
    psd[1 + 2 * n] = 0x1p25;
    grid_owner g(N, psd, 1.5);
    g.in[0] = 1.0f;
    const std::vector<double> w = row_weights(N);
    double by_k2 = 0.0, by_k1 = 0.0;
    float single = 0.0f;
    for (size_t k2 = 0; k2 < n; ++k2)
      for (size_t k1 = 0; k1 < w.size(); ++k1) {
        by_k2 += w[k1] * psd[k1 + n * k2];
        single = single + static_cast<float>(w[k1] * psd[k1 + n * k2]);
      }
    for (size_t k1 = 0; k1 < w.size(); ++k1)
      for (size_t k2 = 0; k2 < n; ++k2) by_k1 += w[k1] * psd[k1 + n * k2];
    const auto level = [&](double E) {
      return static_cast<float>(std::sqrt(E / (static_cast<double>(N) * N)) * 1.5);
    };
    ASSERT_NE(bits(level(by_k1)), bits(level(by_k2)));
    ASSERT_NE(bits(level(static_cast<double>(single))), bits(level(by_k2)));
    EXPECT_EQ(bits(tilvar::basis_noise_std(g.view(), 1)), bits(level(by_k2))) << N;
  }
}

// A negative energy (only a spectrum with negative values gives one) is a
// NaN level, not an error.
TEST(NoiseLevels, NegativeEnergyGivesNaN) {
  grid_owner g(8, std::vector<double>(64, -1.0), 1.0);
  g.in[0] = 1.0f;
  EXPECT_TRUE(std::isnan(tilvar::basis_noise_std(g.view(), 1)));
}

// ------------------------------------------------------------ the placement

// Along every line the k-th pixel of the shape lands at its window position,
// not its packed one: a row line with pixels at columns 2, 3 and 6 puts its
// values 0, 1, 2 in cells (j, 2), (j, 3), (j, 6). Only cells below f in both
// coordinates are written (the rest keep their NaN).
TEST(NoiseLevels, PlacementKeepsGapsAndStaysInTheCorner) {
  const int h = 4, f = 7, N = 11;
  for (const bool columns_first : {false, true}) {
    std::vector<std::uint8_t> mask(f * f, 0);
    std::vector<std::int32_t> lengths(f, 0);
    std::vector<float> values(f * f, kNaN);
    // Line 1: positions 2, 3, 6; line 4: positions 0 and 5; line 6: position 6.
    const std::vector<std::vector<int>> lines = {{}, {2, 3, 6}, {}, {}, {0, 5}, {}, {6}};
    for (int j = 0; j < f; ++j)
      for (const int pos : lines[j]) {
        mask[columns_first ? pos + f * j : j + f * pos] = 3;
        values[f * j + lengths[j]] = 10.0f * j + static_cast<float>(lengths[j]);
        ++lengths[j];
      }
    std::vector<float> grid(N * N, kNaN);
    tilvar::place_on_dft_grid(runtime_size(h), lengths.data(), mask.data(), columns_first,
                              values.data(), grid.data(), N);
    for (int b = 0; b < N; ++b)
      for (int a = 0; a < N; ++a) {
        const float v = grid[a + N * b];
        const auto& line = a < f ? lines[a] : lines[0];
        const auto at = std::find(line.begin(), line.end(), b);
        if (a < f && at != line.end()) {
          EXPECT_EQ(v, 10.0f * a + static_cast<float>(at - line.begin())) << a << ", " << b;
        } else {
          EXPECT_TRUE(std::isnan(v)) << a << ", " << b;
        }
      }
  }
}

// After the mean's level the grid holds the indicator, laid like the basis
// images, and nothing outside the f x f corner; a grid larger than the
// window keeps its padding zero.
TEST(NoiseLevels, IndicatorGridIsTheMaskInTheCorner) {
  shape_case s(5);
  make_realistic_shape(s);
  grid_owner g(40, uneven_spectrum(40, 13), 0.4);
  std::fill(g.in.begin(), g.in.end(), kNaN);
  dc_level(s, g);
  const float v = static_cast<float>(1.0 / std::sqrt(static_cast<double>(s.info.m)));
  for (int b = 0; b < g.N; ++b)
    for (int a = 0; a < g.N; ++a) {
      // columns_first: cell (a, b) is window pixel (rr = b, cc = a).
      const bool inside = a < s.f && b < s.f && s.blocks.shape_mask[b + s.f * a] != 0;
      EXPECT_EQ(g.in[a + static_cast<size_t>(g.N) * b], inside ? v : 0.0f) << a << ", " << b;
    }
}

// ------------------------------------------------------------ the two paths

// The unrolled path and the table path give one shape's levels within
// single-precision rounding of each other.
TEST(NoiseLevels, UnrolledAndTablePathsAgree) {
  shape_case s(8);
  make_realistic_shape(s);
  grid_owner fast(32, uneven_spectrum(32, 15), 0.25), table = fast;
  table.table.resize(2 * 32 * 32);
  tilvar::build_exp_table(32, table.table.data());
  std::vector<float> lt(s.f * s.f, kNaN);
  tilvar::compute_coef_noise_std<runtime_size, tilvar::transform_path::table>(
      s.size(), s.view(), s.info, s.dct_table.data(), s.coefficients(), table.view(), lt.data());
  const std::vector<float> lf = coef_levels(s, fast);
  int differ = 0;
  for (int Q = 0; Q < s.f * s.f; ++Q) {
    EXPECT_NEAR(lt[Q], lf[Q], 1e-5 * lf[Q]) << Q;
    differ += lt[Q] != lf[Q] ? 1 : 0;
  }
  EXPECT_GT(differ, 0);  // two computations, not one
  const float dt = tilvar::compute_dc_noise_std<runtime_size, tilvar::transform_path::table>(
      s.size(), s.blocks.shape_mask.data(), s.info, table.view());
  const float df = dc_level(s, fast);
  EXPECT_NEAR(dt, df, 1e-5 * df);
}

// ------------------------------------------------------------- the lanes

// A level evaluated with a plausible slip in its weighting: the energy summed
// in single precision, or over k1 outside and k2 inside.
enum class slip { none, single_sum, k1_outside };

float slipped_level(const std::vector<float>& grid, const grid_owner& g, bool table, slip how) {
  const size_t n = g.N, bins = n / 2 + 1;
  std::vector<float> half(2 * n * bins), out(2 * bins * n);
  if (table)
    tilvar::dft2_half_table(grid.data(), half.data(), out.data(), g.N, g.table.data());
  else
    tilvar::dft2_half(grid.data(), half.data(), out.data(), g.N,
                      g.table.empty() ? nullptr : g.table.data());
  const std::vector<double> w = row_weights(g.N);
  const auto term = [&](size_t k1, size_t k2) {
    const float re = out[2 * (k1 * n + k2)], im = out[2 * (k1 * n + k2) + 1];
    return (w[k1] * g.psd[k1 + n * k2]) * static_cast<double>(re * re + im * im);
  };
  double E = 0.0;
  float single = 0.0f;
  if (how == slip::k1_outside) {
    for (size_t k1 = 0; k1 < bins; ++k1)
      for (size_t k2 = 0; k2 < n; ++k2) E += term(k1, k2);
  } else {
    for (size_t k2 = 0; k2 < n; ++k2)
      for (size_t k1 = 0; k1 < bins; ++k1) {
        E += term(k1, k2);
        single = single + static_cast<float>(term(k1, k2));
      }
  }
  if (how == slip::single_sum) E = single;
  return static_cast<float>(std::sqrt(E / (static_cast<double>(g.N) * g.N)) * g.sigma);
}

// Zeroes every nonzero coefficient after the first `keep` (in index order),
// so that a shape runs a chosen number of transforms.
std::vector<float> keep_first(const std::vector<float>& coefficients, int keep) {
  std::vector<float> c = coefficients;
  for (float& x : c)
    if (x != 0.0f && keep-- <= 0) x = 0.0f;
  return c;
}

// A case of the lanes: a shape of h_max's size on a grid of side N, by the
// service's path or the table's.
struct lane_case {
  int h_max, N;
  bool table;
};

std::ostream& operator<<(std::ostream& os, const lane_case& c) {
  return os << "h_max " << c.h_max << ", N " << c.N << (c.table ? " (table)" : "");
}

template <tilvar::transform_path Path>
void expect_lanes_equal_one_at_a_time(const lane_case& c) {
  shape_case s(c.h_max);
  make_realistic_shape(s);
  grid_owner g(c.N, uneven_spectrum(c.N, 31 + c.N), 0.35);
  if (g.table.empty()) {  // the table path at 32
    g.table.resize(2 * 32 * 32);
    tilvar::build_exp_table(32, g.table.data());
  }
  const std::vector<float> block = s.blocks.work_b;
  int nonzero = 0;
  for (const float x : block) nonzero += x != 0.0f ? 1 : 0;

  // Realistic shapes tell a single-precision energy apart: for some of the
  // first basis images it gives other bits.
  int single_differs = 0;
  for (int Q = 0, seen = 0; Q < s.f * s.f && seen < 12; ++Q) {
    if (block[Q] == 0.0f) continue;
    ++seen;
    std::vector<float> grid(static_cast<size_t>(c.N) * c.N, 0.0f);
    tilvar::noise_detail::place_unit_basis_image(s.size(), s.view(), s.info, s.dct_table.data(), Q,
                                                 grid.data(), c.N);
    single_differs += bits(slipped_level(grid, g, c.table, slip::single_sum)) !=
                      bits(slipped_level(grid, g, c.table, slip::none));
  }
  ASSERT_GT(single_differs, 0) << c;

  for (const tilvar::vector_form form : available_forms()) {
    lane_owner<Path> owner(form, s.size(), c.N);
    ASSERT_NE(owner.lanes.kernels, nullptr) << c;
    const int W = owner.width(c.N);
    ASSERT_GT(nonzero, 2 * W + 1) << c;
    // Batches that are all full, and a last one with one grid or one short,
    // with and without the mean's grid in the first lane.
    for (const int keep : {W - 1, W, 2 * W + 1, nonzero})
      for (const bool with_mean : {false, true}) {
        s.blocks.work_b = keep_first(block, keep);
        std::vector<float> want(s.f * s.f, kNaN), got(s.f * s.f, kNaN);
        float want_dc = kNaN, got_dc = kNaN;
        tilvar::compute_noise_levels<runtime_size, Path>(s.size(), s.view(), s.info,
                                                         s.dct_table.data(), s.coefficients(),
                                                         g.view(), nullptr, want.data(),
                                                         with_mean ? &want_dc : nullptr);
        std::fill(g.in.begin(), g.in.end(), kNaN);
        std::fill(owner.block.begin(), owner.block.end(), kNaN);
        tilvar::compute_noise_levels<runtime_size, Path>(s.size(), s.view(), s.info,
                                                         s.dct_table.data(), s.coefficients(),
                                                         g.view(), &owner.lanes, got.data(),
                                                         with_mean ? &got_dc : nullptr);
        // The lanes ran, and the grid of one at a time was left alone.
        EXPECT_TRUE(std::isnan(g.in[0])) << c;
        for (int Q = 0; Q < s.f * s.f; ++Q)
          ASSERT_EQ(bits(got[Q]), bits(want[Q]))
              << c << ", " << form_name(form) << ", " << keep << " transforms, Q " << Q;
        EXPECT_EQ(bits(got_dc), bits(want_dc)) << c << ", " << form_name(form);
      }
    s.blocks.work_b = block;
  }
}

// Every vector form this processor runs gives the levels of one grid at a
// time, bit for bit, on both paths: the unrolled one with a shape in the
// lower halves (corner 15) and one beyond them (23), the table at 32, on
// even and odd sides, and with the grid as small as the window.
TEST(NoiseLanes, EveryFormGivesTheLevelsOfOneGridAtATime) {
  using tilvar::transform_path;
  for (const lane_case c : {lane_case{8, 32, false}, lane_case{12, 32, false}})
    expect_lanes_equal_one_at_a_time<transform_path::by_size>(c);
  expect_lanes_equal_one_at_a_time<transform_path::table>(lane_case{8, 32, true});
  for (const lane_case c : {lane_case{8, 24, false}, lane_case{8, 33, false},
                            lane_case{8, 40, false}, lane_case{6, 11, false}})
    expect_lanes_equal_one_at_a_time<transform_path::by_size>(c);
}

// The kernels of every form on grids of any content, two batches in a row
// (the unrolled path weighs the first beside the second's transforms): lane
// 0 holds an impulse against a spectrum whose sums tell the weighting's
// order and precision apart (EnergyIsSummedOverK2OutsideInDouble), which is
// asserted first; the other lanes hold random corners of both signs.
TEST(NoiseLanes, KernelsGiveTheLevelOfEachGrid) {
  struct Case {
    int N, corner;
    bool table;
  };
  // Grid sides whose rows of bins fill the table path's blocks in each way.
  for (const Case c : {Case{32, 15, false}, Case{32, 23, false}, Case{32, 32, false},
                       Case{32, 15, true}, Case{1, 1, false}, Case{2, 2, false},
                       Case{5, 3, false}, Case{12, 12, false}, Case{33, 17, false},
                       Case{40, 15, false}}) {
    const size_t n = c.N;
    std::vector<double> psd = uneven_spectrum(c.N, 41);
    const bool telling = c.N >= 12;  // room for enough terms to tell the sums apart
    if (telling) {
      psd[0] = 0x1p60;
      for (size_t k1 = 1; k1 <= n / 2; ++k1) psd[k1] = 60.0;
      psd[n] = -0x1p60;
      psd[1 + 2 * n] = 0x1p25;
    }
    grid_owner g(c.N, psd, 1.5);
    if (c.table && g.table.empty()) {
      g.table.resize(2 * n * n);
      tilvar::build_exp_table(c.N, g.table.data());
    }
    std::vector<float> impulse(n * n, 0.0f);
    impulse[0] = 1.0f;
    const float want0 = slipped_level(impulse, g, c.table, slip::none);
    if (telling) {
      ASSERT_NE(bits(slipped_level(impulse, g, c.table, slip::k1_outside)), bits(want0)) << c.N;
      ASSERT_NE(bits(slipped_level(impulse, g, c.table, slip::single_sum)), bits(want0)) << c.N;
    }

    for (const tilvar::vector_form form : available_forms()) {
      const tilvar::level_kernels& k = *tilvar::level_kernels_of(form);
      const bool unrolled = c.N == 32 && !c.table;
      const int W = tilvar::path_lanes(k, unrolled);
      const int stride = unrolled ? tilvar::unrolled_stride(c.corner) : c.corner;
      const tilvar::level_floats per_lane = tilvar::level_region_floats(c.N, c.corner, unrolled);
      std::vector<float> in(per_lane.in * W), half(per_lane.half * W, kNaN),
          out(per_lane.out * W, kNaN);
      std::vector<std::vector<float>> grids[2];
      std::vector<float> levels[2];
      const size_t squares = per_lane.out / 2 * W;
      tilvar::lane_grids lg{c.N,    g.psd.data(), g.sigma,     g.table.data(), in.data(),
                            stride, c.corner,     half.data(), out.data()};
      for (int batch = 0; batch < 2; ++batch) {
        std::mt19937 gen(100 * batch + c.N);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::fill(in.begin(), in.end(), 0.0f);
        for (int l = 0; l < W; ++l) {
          std::vector<float> grid(n * n, 0.0f);
          if (l == 0) grid = impulse;
          for (int b = 0; l > 0 && b < c.corner; ++b)
            for (int a = 0; a < c.corner; ++a) grid[a + n * b] = dist(gen);
          for (int b = 0; b < c.corner; ++b)
            for (int a = 0; a < c.corner; ++a) in[(a + stride * b) * W + l] = grid[a + n * b];
          grids[batch].push_back(grid);
        }
        levels[batch].assign(W, kNaN);
        if (!unrolled) {
          k.table(lg, levels[batch].data());
        } else {
          lg.out = out.data() + squares * batch;  // the first's squares wait in the other half
          k.unrolled(lg, batch == 1 ? out.data() : nullptr, levels[0].data());
        }
      }
      if (unrolled) k.weigh(lg, out.data() + squares, levels[1].data());
      for (int batch = 0; batch < 2; ++batch)
        for (int l = 0; l < W; ++l) {
          std::copy(grids[batch][l].begin(), grids[batch][l].end(), g.in.begin());
          using tilvar::transform_path;
          const float want =
              c.table ? tilvar::basis_noise_std<transform_path::table>(g.view(), c.corner)
                      : tilvar::basis_noise_std(g.view(), c.corner);
          EXPECT_EQ(bits(levels[batch][l]), bits(want))
              << "N " << c.N << " corner " << c.corner << (c.table ? " (table)" : "") << ", "
              << form_name(form) << ", batch " << batch << ", lane " << l;
          if (l == 0) {
            EXPECT_EQ(bits(levels[batch][l]), bits(want0));
          }
        }
    }
  }
}

// A matrix that is not finite turns the lanes down for the full passes, with
// the same levels as without lanes.
TEST(NoiseLanes, NonFiniteMatricesTakeTheFullPasses) {
  shape_case s(5);
  make_realistic_shape(s);
  const int n = s.blocks.line_lengths[s.f / 2];
  s.dct[n - 1][n * n - 1] = std::numeric_limits<double>::quiet_NaN();
  grid_owner g(24, uneven_spectrum(24, 4), 0.6);
  const std::vector<float> want = coef_levels(s, g);
  for (const tilvar::vector_form form : available_forms()) {
    lane_owner<> owner(form, s.size(), 24);
    std::vector<float> got(s.f * s.f, kNaN);
    float dc = kNaN;
    tilvar::compute_noise_levels(s.size(), s.view(), s.info, s.dct_table.data(), s.coefficients(),
                                 g.view(), &owner.lanes, got.data(), &dc);
    for (int Q = 0; Q < s.f * s.f; ++Q)
      EXPECT_EQ(bits(got[Q]), bits(want[Q])) << form_name(form) << " Q " << Q;
    EXPECT_EQ(bits(dc), bits(dc_level(s, g)));
  }
}

// The lanes take at most max_level_lane_bytes of the scratch block: a grid
// side just within it gets them, the next one runs one grid at a time, and a
// call's carving grows by what the lanes take and no more.
TEST(NoiseLanes, RegionsStayWithinTheirBound) {
  for (const tilvar::vector_form form : available_forms()) {
    const tilvar::level_kernels& kernels = *tilvar::level_kernels_of(form);
    for (const int h : {8, 16, 40}) {
      const runtime_size sz(h);
      const auto carved = [&](int N) {
        tilvar::arena a;
        const tilvar::noise_lanes lanes = tilvar::carve_noise_lanes(a, sz, N, form);
        return std::make_pair(lanes.kernels != nullptr, a.used());
      };
      // The unrolled path's regions are small.
      if (2 * h - 1 <= 32) {
        EXPECT_TRUE(carved(32).first) << h;
        EXPECT_LT(carved(32).second, std::size_t{1} << 20) << h;
      }
      // The largest table side within the bound (if any below 4096).
      int within = 2 * h - 1;
      const auto fits = [&](int N) {
        return tilvar::level_lane_bytes(kernels, N, sz.side()) <= tilvar::max_level_lane_bytes;
      };
      while (within < 4096 && fits(within + 1)) ++within;
      if (within == 32) --within;  // that side is the unrolled path's
      const auto [lanes_within, bytes_within] = carved(within);
      EXPECT_TRUE(lanes_within) << h << ", N " << within;
      EXPECT_LE(bytes_within, tilvar::max_level_lane_bytes + 6 * tilvar::arena::alignment);
      EXPECT_GE(bytes_within, tilvar::level_lane_bytes(kernels, within, sz.side()));
      if (within < 4096) {
        const auto [lanes_beyond, bytes_beyond] = carved(within + 1);
        EXPECT_FALSE(lanes_beyond) << h << ", N " << within + 1;
        EXPECT_EQ(bytes_beyond, 0u);
      }
    }
    // h_max 8 keeps its lanes up to the largest grid; h_max 40 does not.
    EXPECT_LE(tilvar::level_lane_bytes(kernels, 4096, 15), tilvar::max_level_lane_bytes);
    EXPECT_GT(tilvar::level_lane_bytes(kernels, 4096, 79), tilvar::max_level_lane_bytes);
  }
}

}  // namespace
