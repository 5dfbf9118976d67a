#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "shared/wiener.hpp"
#include "tilvar_shrink/shrink_filter.hpp"
#include "unit/shrink_reference.hpp"

namespace {

using shrink_reference::change;
using tilvar::fixed_size;
using tilvar::runtime_size;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// What one run of the filter leaves: the output, the accumulators and the
// two working copies.
struct filter_run {
  std::vector<double> out;
  std::vector<float> weight_sum;
  std::vector<std::uint16_t> coverage;
  std::vector<double> noisy_copy, pilot_copy;
};

int largest_length(const std::vector<double>& set) {
  int h = 0;
  for (double v : set) h = std::max(h, static_cast<int>(v + 0.5));
  return h;
}

// Runs the filter on a scratch block of its own and keeps what it leaves.
template <bool Earlier, class Size>
filter_run run_filter(Size sz, const shrink_reference::inputs& in) {
  std::vector<const double*> dct;
  for (const auto& T : in.dct) dct.push_back(T.data());
  std::vector<const std::uint8_t*> masks;
  for (const auto& m : in.masks) masks.push_back(m.data());
  tilvar::shrink_call c{};
  c.rows = in.rows;
  c.cols = in.cols;
  c.h_max = largest_length(in.set);
  c.scale_indices = in.indices.data();
  c.noisy_image = in.noisy.data();
  c.pilot_image = in.pilot.data();
  c.noise_sigma = in.sigma;
  c.dct_cells = dct.data();
  c.sector_cells = masks.data();
  c.scale_set = in.set.data();
  c.scale_count = in.set.size();
  c.max_coverage = in.limit;
  c.proportional = in.proportional;
  c.noise_sigma_map = in.map.empty() ? nullptr : in.map.data();

  tilvar::arena measure;
  tilvar::carve_shrink_scratch(measure, sz, c);
  std::vector<unsigned char> block(measure.used());
  tilvar::arena carve(block.data());
  const tilvar::shrink_scratch s = tilvar::carve_shrink_scratch(carve, sz, c);
  const std::size_t P = static_cast<std::size_t>(in.rows) * in.cols;
  filter_run r;
  r.out.resize(P);
  tilvar::shrink_filter<Size, Earlier>(sz, c, s, r.out.data());
  r.weight_sum.assign(s.weight_sum, s.weight_sum + P);
  r.coverage.assign(s.coverage_count, s.coverage_count + P);
  r.noisy_copy.assign(s.noisy_copy, s.noisy_copy + P);
  r.pilot_copy.assign(s.pilot_copy, s.pilot_copy + P);
  return r;
}

bool same_result(const filter_run& f, const shrink_reference::outcome& o) {
  return same_bits(f.out, o.out) && same_bits(f.weight_sum, o.weight_sum) &&
         same_bits(f.coverage, o.coverage);
}
bool same_result(const shrink_reference::outcome& a, const shrink_reference::outcome& b) {
  return same_bits(a.out, b.out) && same_bits(a.weight_sum, b.weight_sum) &&
         same_bits(a.coverage, b.coverage);
}

// The noisy and pilot values whose jittered copies are exactly 0 at element j.
double zero_noisy(std::size_t P, std::size_t j) { return -static_cast<double>((P - 1 - j) % 256) * 1e-14; }
double zero_pilot(std::size_t P, std::size_t j) {
  return -static_cast<double>((P - 1 - j) % 256 + 128) * 1e-14;
}

// A small call: scale_set 1..h and h once more (two indices of the longest
// length, so the orientation test sees ties with either), geometric masks of
// which the cells of lengths (2, 1) in even sectors and (1, 2) in odd ones
// are empty, random lengths and samples that round inexactly, and these
// pixels placed on purpose: full squares at both ends of the range where
// they fit; a square of samples whose copies are exactly 0 (the weight
// energy of its shapes is 0); one-pixel shapes in and outside it;
// all-longest lengths at the border; an empty shape.
shrink_reference::inputs tiny_scenario(int M, int N, int h, unsigned seed, std::int32_t limit,
                                       bool proportional, bool with_map) {
  const int f = 2 * h - 1;
  shrink_reference::inputs in;
  in.rows = M;
  in.cols = N;
  for (int s = 1; s <= h; ++s) in.set.push_back(s);
  in.set.push_back(h);
  const int L = static_cast<int>(in.set.size());
  in.sigma = 0.1;
  in.limit = limit;
  in.proportional = proportional;
  in.dct = tilvar_fixture::dct_matrices(f);
  in.masks = tilvar_fixture::sector_masks(h);
  for (int s = 0; s < 8; ++s) {
    const int a = s % 2 == 0 ? 2 : 1, b = 3 - a;
    std::fill(in.masks[s * h * h + h * (b - 1) + (a - 1)].begin(),
              in.masks[s * h * h + h * (b - 1) + (a - 1)].end(), 0);
  }

  const std::size_t P = static_cast<std::size_t>(M) * N;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> sample(-0.15, 1.15), wobble(-0.05, 0.05), level(0.05, 0.3);
  std::uniform_int_distribution<int> index(1, L);
  in.indices.resize(8 * P);
  for (auto& b : in.indices) b = static_cast<std::uint8_t>(index(gen));
  for (std::size_t j = 0; j < P; ++j) {
    in.noisy.push_back(sample(gen));
    in.pilot.push_back(0.5 * in.noisy.back() + 0.25 + wobble(gen));
    if (with_map) in.map.push_back(level(gen));
  }

  auto place = [&](int k, int l, const int idx[8]) {
    for (int p = 0; p < 8; ++p) in.indices[k + static_cast<std::size_t>(M) * l + p * P] = static_cast<std::uint8_t>(idx[p]);
  };
  const int longest[8] = {h, L, h, h, L, h, L, h};  // all of length h
  const int single[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const int empty[8] = {2, 1, 2, 1, 2, 1, 2, 1};
  const int zr = M - f - 1, zc = N - f - 1;  // the square of zero copies
  for (int c = zc; c < zc + f; ++c)
    for (int r = zr; r < zr + f; ++r) {
      const std::size_t j = r + static_cast<std::size_t>(M) * c;
      in.noisy[j] = zero_noisy(P, j);
      in.pilot[j] = zero_pilot(P, j);
    }
  // A pilot near 0 on the first full square: its mean's square is then
  // comparable to the noise left in the mean, and the mean weight feels
  // the last bits of the pilot's sum.
  for (int c = 0; c < f; ++c)
    for (int r = 0; r < f; ++r) in.pilot[r + static_cast<std::size_t>(M) * c] = 0.004 + 0.01 * wobble(gen);
  place(h - 1, h - 1, longest);
  place(M - h, N - h, longest);  // the last square that still fits
  place(zr + h - 1, zc + h - 1, longest);
  place(zr + 1, zc + 1, single);
  place(M / 2, 1, single);
  place(0, N - 2, longest);
  place(M - 1, 1, longest);
  place(1, N / 2, empty);
  return in;
}

std::vector<shrink_reference::inputs> tiny_scenarios() {
  return {tiny_scenario(11, 12, 3, 1, 1 << 20, true, false),
          tiny_scenario(11, 12, 3, 2, 2, false, false),
          tiny_scenario(12, 11, 3, 3, 1 << 20, false, true),
          tiny_scenario(16, 17, 5, 4, 3, true, false)};
}

// --- whole filter against the plain evaluation ------------------------------

TEST(ShrinkWholeFilter, MatchesThePlainEvaluationOnEveryPath) {
  shrink_reference::outcome paths;
  int case_number = 0;
  for (const auto& in : tiny_scenarios()) {
    ++case_number;
    for (bool earlier : {false, true}) {
      const shrink_reference::outcome expected = shrink_reference::evaluate(in, earlier);
      const int h = largest_length(in.set);
      const filter_run got = earlier ? run_filter<true>(runtime_size(h), in)
                                     : run_filter<false>(runtime_size(h), in);
      EXPECT_TRUE(same_result(got, expected)) << "case " << case_number << (earlier ? ", earlier list" : "");
      if (h == 5) {
        const filter_run fixed = earlier ? run_filter<true>(fixed_size<5>{}, in)
                                         : run_filter<false>(fixed_size<5>{}, in);
        EXPECT_TRUE(same_result(fixed, expected)) << "case " << case_number << ", specialised";
      }
      paths.full_squares += expected.full_squares;
      paths.border_all_longest += expected.border_all_longest;
      paths.adaptive += expected.adaptive;
      paths.empty += expected.empty;
      paths.skipped += expected.skipped;
      paths.floored += expected.floored;
    }
  }
  // Every path a pixel can take was taken.
  EXPECT_GT(paths.full_squares, 0);
  EXPECT_GT(paths.border_all_longest, 0);
  EXPECT_GT(paths.adaptive, 0);
  EXPECT_GT(paths.empty, 0);
  EXPECT_GT(paths.skipped, 0);
  EXPECT_GT(paths.floored, 0);
}

TEST(ShrinkWholeFilter, TheInputsTellEveryRuleFromItsAlternative) {
  const std::vector<shrink_reference::inputs> scenarios = tiny_scenarios();
  struct Case { change alt; bool earlier; };
  const Case cases[] = {
      {change::tie_gives_rows, false},          {change::float_sums, false},
      {change::pilot_float_sums, false},
      {change::pilot_own_mean, false},
      {change::sigma_squared_in_double, false}, {change::weight_as_reciprocal, false},
      {change::dc_weight_scaled, false},        {change::energy_in_double, false},
      {change::floor_other_constant, false},    {change::restore_plain_mean, false},
      {change::shape_weight_in_double, false},  {change::aggregate_single_product, false},
      {change::square_first_exempt, false},     {change::square_weight_single, false},
      {change::square_double_product, false},   {change::skip_zero_coefficients, false},
      {change::map_ignored, false},             {change::tie_gives_rows, true},
      {change::float_sums, true},               {change::pilot_float_sums, true},
      {change::floor_other_constant, true},
      {change::visit_zero_coefficients, true},  {change::earlier_sigma_single, true},
      {change::earlier_sum_single, true},       {change::square_first_exempt, true},
  };
  for (const Case& c : cases) {
    bool differs = false;
    for (const auto& in : scenarios)
      differs = differs || !same_result(shrink_reference::evaluate(in, c.earlier, c.alt),
                                        shrink_reference::evaluate(in, c.earlier));
    EXPECT_TRUE(differs) << "change " << static_cast<int>(c.alt) << (c.earlier ? ", earlier list" : "");
  }
}

TEST(ShrinkWholeFilter, SizesOutsideTheSpecialisedRangeRunTheRuntimeBody) {
  static_assert(tilvar::shrink_first_specialised == 5 && tilvar::shrink_last_specialised == 18,
                "h_max 4 and 19 lie outside the specialised routines");
  struct Case { int M, N, h; std::int32_t limit; };
  const Case cases[] = {{10, 11, 4, 1 << 20}, {39, 40, 19, 1 << 20}};
  for (const Case& c : cases) {
    const shrink_reference::inputs in = tiny_scenario(c.M, c.N, c.h, 9, c.limit, true, false);
    for (bool earlier : {false, true}) {
      const shrink_reference::outcome expected = shrink_reference::evaluate(in, earlier);
      EXPECT_GT(expected.full_squares, 0) << "h_max " << c.h;
      const filter_run got = earlier ? run_filter<true>(runtime_size(c.h), in)
                                     : run_filter<false>(runtime_size(c.h), in);
      EXPECT_TRUE(same_result(got, expected)) << "h_max " << c.h << (earlier ? ", earlier list" : "");
    }
  }
}

TEST(ShrinkFilter, RealisticInputGainsOverThePilot) {
  const tilvar_fixture::shrink_inputs in = tilvar_fixture::make_shrink_inputs(64, 64, 8);
  std::vector<double> out(in.noisy.size());
  ASSERT_TRUE((tilvar::run_shrink_filter<fixed_size<8>, false>(fixed_size<8>{},
                                                               in.shrink_call(1 << 15, true), out.data())));
  double pilot_err = 0, out_err = 0;
  for (std::size_t j = 0; j < out.size(); ++j) {
    ASSERT_TRUE(std::isfinite(out[j])) << j;
    pilot_err += (in.pilot[j] - in.clean[j]) * (in.pilot[j] - in.clean[j]);
    out_err += (out[j] - in.clean[j]) * (out[j] - in.clean[j]);
  }
  EXPECT_LT(out_err, pilot_err);
}

// --- the Wiener rules ------------------------------------------------------------

TEST(WienerWeights, WorkedExampleOfFourCoefficients) {
  // sigma 0.1, pilot coefficients 0.3, 0.3, 0, 0, pilot mean 0.5, I = 4.
  const float s = tilvar::noise_variance<false>(0.1);
  float E = 0.0f;
  const float pilots[4] = {0.3f, 0.3f, 0.0f, 0.0f};
  const float weights[4] = {0.9f, 0.9f, 0.0f, 0.0f};
  for (int n = 0; n < 4; ++n) {
    float y = 1.0f;
    const float w = tilvar::apply_wiener_weight(y, pilots[n], s);
    EXPECT_NEAR(w, weights[n], 1e-6);
    EXPECT_EQ(y, w);
    E = E + w * w;
  }
  EXPECT_NEAR(E, 1.62, 2e-6);
  const float d = tilvar::dc_wiener_weight(0.5f * 0.5f, s, 4.0f);
  EXPECT_NEAR(d, 0.990099, 1e-6);
  const float T = tilvar::floor_weight_energy(d * d + E, tilvar::weight_energy_floor);
  EXPECT_NEAR(T, 2.600296, 3e-6);
  EXPECT_NEAR(tilvar::shape_wiener_weight(4.0f, T, tilvar::weight_energy_floor), 0.0961429, 1e-7);
}

TEST(WienerWeights, OnlyZeroOverZeroBecomesOne) {
  const float tiny = 1e-30f;  // squares to 0 in single precision
  ASSERT_EQ(tiny * tiny, 0.0f);
  EXPECT_EQ(tilvar::wiener_weight(0.0f, 0.0f), 1.0f);
  EXPECT_EQ(tilvar::wiener_weight(tiny * tiny, 0.0f), 1.0f);
  EXPECT_EQ(tilvar::wiener_weight(tiny * tiny, 0.0), 1.0f);   // earlier list: double s
  EXPECT_EQ(tilvar::wiener_weight(0.0f, 0.01f), 0.0f);        // 0/s stays 0
  EXPECT_EQ(tilvar::wiener_weight(0.0f, 1e-300), 0.0f);       // a double s too small for single
  EXPECT_EQ(tilvar::wiener_weight(4.0f, 0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(tilvar::wiener_weight(std::nanf(""), 0.0f)));
  // The mean's weight: a = 0 and s / I = 0 as computed, an underflow included.
  EXPECT_EQ(tilvar::dc_wiener_weight(0.0f, 0.0f, 4.0f), 1.0f);
  EXPECT_EQ(tilvar::dc_wiener_weight(0.0f, 1e-45f, 4.0f), 1.0f);
  EXPECT_EQ(tilvar::dc_wiener_weight(0.0f, 0.0, 4.0f), 1.0f);
  EXPECT_EQ(tilvar::dc_wiener_weight(0.0f, 0.01f, 4.0f), 0.0f);
  EXPECT_EQ(tilvar::dc_wiener_weight(0.0f, 0.01, 4.0f), 0.0f);
}

TEST(WienerWeights, EarlierListFormsSumAndQuotientInDouble) {
  // q + s = 1 + 1.5 * 2^-24 rounds to 1 + 2^-23 in single precision, and the
  // quotients then round to different neighbours below 1.
  const float q = 1.0f;
  const double s = 3.0 * std::ldexp(1.0, -25);
  const float rounded_sum = q / static_cast<float>(static_cast<double>(q) + s);
  EXPECT_EQ(rounded_sum, 1.0f - std::ldexp(1.0f, -23));
  EXPECT_EQ(tilvar::wiener_weight(q, s), 1.0f - std::ldexp(1.0f, -24));
  // sigma squared in double differs from sigma rounded and squared in single.
  const double sigma = 0.1;
  const float single = static_cast<float>(sigma) * static_cast<float>(sigma);
  ASSERT_NE(static_cast<double>(single), sigma * sigma);
  EXPECT_EQ(tilvar::noise_variance<true>(sigma), sigma * sigma);
  EXPECT_EQ(tilvar::noise_variance<false>(sigma), single);
}

TEST(WienerWeights, EnergyFloorReplacesOnlyAnExactZero) {
  EXPECT_EQ(tilvar::floor_weight_energy(0.0f, tilvar::weight_energy_floor), 0.001f);
  EXPECT_EQ(tilvar::floor_weight_energy(-0.0f, tilvar::weight_energy_floor_earlier), 0.0001f);
  EXPECT_EQ(tilvar::floor_weight_energy(1e-30f, tilvar::weight_energy_floor), 1e-30f);
  EXPECT_TRUE(std::isnan(tilvar::floor_weight_energy(std::nanf(""), tilvar::weight_energy_floor)));
  // An energy too small for a finite weight counts as none; a small one with
  // a finite weight stays.
  EXPECT_EQ(tilvar::shape_wiener_weight(9.0f, 1e-40f, 0.001f), 1.0f / (9.0f * 0.001f));
  EXPECT_EQ(tilvar::shape_wiener_weight(9.0f, 1e-30f, 0.001f), 1.0f / (9.0f * 1e-30f));
  EXPECT_TRUE(std::isnan(tilvar::shape_wiener_weight(9.0f, std::nanf(""), 0.001f)));
  EXPECT_EQ(tilvar::square_wiener_weight(17.0, 1e-42f, 0.0001f), static_cast<float>(1.0 / (17.0 * (static_cast<double>(0.0001f) * 17.0))));
  EXPECT_EQ(tilvar::square_wiener_weight(17.0, 1e-30f, 0.0001f), static_cast<float>(1.0 / (17.0 * (1e-30 * 17.0))));
  EXPECT_EQ(tilvar::single_count(9), 9.0f);
  EXPECT_EQ(tilvar::single_count((std::int64_t{1} << 24) + 5), 16777216.0f);  // the counter saturates
}

// --- small calls built by hand ---------------------------------------------------

// A call of M x N pixels with scale_set 1..h, every pixel of lengths `length`,
// masks that hold only the centre for every pair of lengths except `full`
// (whose masks hold the whole window), sigma 0.1 and limit 2^20.
shrink_reference::inputs hand_call(int M, int N, int h, int length, int full) {
  const int f = 2 * h - 1;
  shrink_reference::inputs in;
  in.rows = M;
  in.cols = N;
  for (int s = 1; s <= h; ++s) in.set.push_back(s);
  in.sigma = 0.1;
  in.limit = 1 << 20;
  in.dct = tilvar_fixture::dct_matrices(f);
  in.masks.assign(8 * h * h, std::vector<std::uint8_t>(f * f, 0));
  for (int c = 0; c < 8 * h * h; ++c) in.masks[c][(h - 1) + f * (h - 1)] = 1;
  for (int s = 0; s < 8; ++s) std::fill(in.masks[s * h * h + h * (full - 1) + (full - 1)].begin(),
                                        in.masks[s * h * h + h * (full - 1) + (full - 1)].end(), 1);
  in.indices.assign(8 * static_cast<std::size_t>(M) * N, static_cast<std::uint8_t>(length));
  in.noisy.assign(static_cast<std::size_t>(M) * N, 0.5);
  in.pilot.assign(static_cast<std::size_t>(M) * N, 0.5);
  return in;
}

TEST(ShrinkShape, OnePixelShapeInBothLists) {
  // Each pixel is its own shape: its centred sample is exactly 0, and so is
  // its only coefficient. The current list still weights it (T = d^2 + w^2);
  // the earlier one skips it (T = d^2). The pixel receives c = m_n * d.
  shrink_reference::inputs in = hand_call(2, 3, 2, 1, 2);
  in.noisy = {0.3, 0.71, 1.4, -0.2, 0.55, 0.05};
  in.pilot = {0.35, 0.2, 0.9, 0.1, 0.56, 0.02};
  for (bool earlier : {false, true}) {
    const filter_run r = earlier ? run_filter<true>(runtime_size(2), in) : run_filter<false>(runtime_size(2), in);
    for (std::size_t j = 0; j < 6; ++j) {
      const float x = static_cast<float>(r.noisy_copy[j]);
      const float y = static_cast<float>(r.pilot_copy[j]);
      const float p = y - x;  // the pilot centred by the noisy mean: its coefficient
      float w, d;
      if (earlier) {
        const double s = 0.1 * 0.1;
        w = static_cast<float>(static_cast<double>(p * p) / (static_cast<double>(p * p) + s));
        d = static_cast<float>(static_cast<double>(y * y) / (s + static_cast<double>(y * y)));
      } else {
        const float s = 0.1f * 0.1f;
        w = (p * p) / (p * p + s);
        d = (y * y) / (s / 1.0f + y * y);
      }
      const float T = earlier ? d * d : d * d + w * w;
      const float W = 1.0f / T;
      const float c = x * d;
      const float v = c >= 1.0f ? 1.0f : (c > 0.0f ? c : 0.0f);
      EXPECT_EQ(r.weight_sum[j], W) << j << (earlier ? " earlier" : "");
      EXPECT_EQ(r.coverage[j], 1);
      EXPECT_DOUBLE_EQ(r.out[j], static_cast<double>(v)) << j << (earlier ? " earlier" : "");
    }
  }
}

TEST(ShrinkShape, ZeroEnergyIsFlooredAndATinyOneIsNot) {
  // A 3 x 3 image whose copies are 0: the centre pixel's shape is the whole
  // image (I = 9), every other pixel's shape is empty. T = 0 becomes the
  // floor: W = 1 / (9 * 0.001) in single precision, about 111.111.
  shrink_reference::inputs in = hand_call(3, 3, 3, 1, 2);
  for (int p = 0; p < 8; ++p) in.indices[4 + 9 * p] = 2;
  std::vector<std::vector<std::uint8_t>> masks = in.masks;
  for (auto& m : in.masks) std::fill(m.begin(), m.end(), 0);
  for (int s = 0; s < 8; ++s) in.masks[s * 9 + 3 * 1 + 1] = masks[s * 9 + 3 * 1 + 1];
  for (std::size_t j = 0; j < 9; ++j) {
    in.noisy[j] = zero_noisy(9, j);
    in.pilot[j] = zero_pilot(9, j);
  }
  for (bool earlier : {false, true}) {
    const filter_run r = earlier ? run_filter<true>(runtime_size(3), in) : run_filter<false>(runtime_size(3), in);
    const float W = 1.0f / (9.0f * (earlier ? 0.0001f : 0.001f));
    EXPECT_NEAR(W, earlier ? 1111.11 : 111.111, 1e-2);
    for (std::size_t j = 0; j < 9; ++j) {
      EXPECT_EQ(r.weight_sum[j], W) << j;
      EXPECT_EQ(r.out[j], 0.0) << j;
    }
  }

  // One pixel, sigma 1, noisy 0 and a pilot of about 2.66e-8: d and w are
  // both about 7e-16, so T = d^2 + w^2 is about 1e-30 and stays.
  shrink_reference::inputs one = hand_call(1, 1, 2, 1, 2);
  one.sigma = 1.0;
  one.noisy = {0.0};
  one.pilot = {2.66e-8 - 128e-14};
  const filter_run r = run_filter<false>(runtime_size(2), one);
  const float y = static_cast<float>(r.pilot_copy[0]);
  const float q = y * y;
  const float w = q / (q + 1.0f), d = q / (1.0f + q);
  const float T = d * d + w * w;
  ASSERT_GT(T, 0.5e-30f);
  ASSERT_LT(T, 2e-30f);
  EXPECT_EQ(r.weight_sum[0], 1.0f / T);
}

TEST(ShrinkShape, NaNNoisySampleMakesItsShapesNaN) {
  // By the steps the pilot is centred by the noisy mean as well, so a NaN
  // noisy sample reaches every pilot coefficient, every weight and W.
  shrink_reference::inputs in = hand_call(1, 3, 2, 2, 2);  // whole-window masks
  in.limit = 0;  // reference pixels 0 (shape {0, 1}) and 2 (shape {1, 2})
  in.noisy = {0.2, 0.4, nan};
  in.pilot = {0.25, 0.35, 0.5};
  for (bool earlier : {false, true}) {
    const filter_run r = earlier ? run_filter<true>(runtime_size(2), in) : run_filter<false>(runtime_size(2), in);
    EXPECT_TRUE(std::isfinite(r.out[0]));
    EXPECT_TRUE(std::isnan(r.weight_sum[1]));
    EXPECT_TRUE(std::isnan(r.weight_sum[2]));
    EXPECT_TRUE(std::isnan(r.out[1]));
    EXPECT_TRUE(std::isnan(r.out[2]));
  }
}

TEST(ShrinkFilter, WithoutNoiseReturnsTheClippedNoisyImage) {
  // sigma 0: every weight is 1, 0/0 included, so each shape gives its samples
  // back up to single-precision rounding.
  const tilvar_fixture::shrink_inputs in = tilvar_fixture::make_shrink_inputs(24, 28, 6, 0.1, 5);
  tilvar::shrink_call call = in.shrink_call(1 << 15, true);
  call.noise_sigma = 0.0;
  for (bool earlier : {false, true}) {
    std::vector<double> out(in.noisy.size());
    if (earlier) {
      ASSERT_TRUE((tilvar::run_shrink_filter<fixed_size<6>, true>(fixed_size<6>{}, call, out.data())));
    } else {
      ASSERT_TRUE((tilvar::run_shrink_filter<fixed_size<6>, false>(fixed_size<6>{}, call, out.data())));
    }
    for (std::size_t j = 0; j < out.size(); ++j) {
      const double clipped = std::min(std::max(in.noisy[j], 0.0), 1.0);
      ASSERT_NEAR(out[j], clipped, 2e-6) << j << (earlier ? " earlier" : "");
    }
  }

  // One-pixel shapes where the weights are 0/0: a pilot equal to the noisy
  // image (its coefficient rounds to exactly 0), and a pilot whose copy is
  // exactly 0 (its mean is 0). Computed as 0/0 they would be NaN.
  shrink_reference::inputs one = hand_call(2, 3, 2, 1, 2);
  one.sigma = 0.0;
  one.noisy = {0.3, 0.71, 1.4, -0.2, 0.55, 0.05};
  std::vector<double> zero(6);
  for (std::size_t j = 0; j < 6; ++j) zero[j] = zero_pilot(6, j);
  for (const std::vector<double>& pilot : {one.noisy, zero}) {
    one.pilot = pilot;
    for (bool earlier : {false, true}) {
      const filter_run r = earlier ? run_filter<true>(runtime_size(2), one) : run_filter<false>(runtime_size(2), one);
      for (std::size_t j = 0; j < 6; ++j) {
        const float x = static_cast<float>(r.noisy_copy[j]), y = static_cast<float>(r.pilot_copy[j]);
        ASSERT_TRUE(y - x == 0.0f || y == 0.0f) << "no 0/0 at " << j;
        const float v = x >= 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f);
        EXPECT_DOUBLE_EQ(r.out[j], static_cast<double>(v)) << j << (earlier ? " earlier" : "");
      }
    }
  }
}

// --- the full square --------------------------------------------------------------

struct square_result {
  std::vector<double> estimate;
  std::vector<float> weight_sum;
};

// The full-square path alone for the centre pixel of a 9 x 9 image (h_max 5).
template <bool Earlier>
square_result full_square(const std::vector<double>& noisy, const std::vector<double>& pilot,
                          double sigma) {
  tilvar_fixture::shrink_inputs in;
  in.rows = in.cols = 9;
  in.h_max = 5;
  in.noisy = noisy;
  in.pilot = pilot;
  in.set = {1, 2, 3, 4, 5};
  in.indices.assign(8 * 81, 5);
  in.dct = tilvar_fixture::dct_matrices(9);
  in.link();
  const tilvar::shrink_call call = in.shrink_call(1 << 20, true);
  const fixed_size<5> sz;
  tilvar::arena measure;
  tilvar::carve_shrink_scratch(measure, sz, call);
  std::vector<unsigned char> block(measure.used());
  tilvar::arena carve(block.data());
  const tilvar::shrink_scratch s = tilvar::carve_shrink_scratch(carve, sz, call);
  tilvar::jitter_ramp(s.noisy_copy, noisy.data(), 81, 0, tilvar::white_jitter_step);
  tilvar::jitter_ramp(s.pilot_copy, pilot.data(), 81, 128, tilvar::white_jitter_step);
  square_result r{std::vector<double>(81, 0.0), std::vector<float>(81, 0.0f)};
  std::vector<std::uint16_t> coverage(81, 0);
  const tilvar::accumulators acc{r.estimate.data(), r.weight_sum.data(), coverage.data(), 9};
  tilvar::detail::shrink_full_square<fixed_size<5>, Earlier>(
      sz, call, s, acc, 4, 4, tilvar::noise_variance<Earlier>(sigma));
  for (std::uint16_t c : coverage) EXPECT_EQ(c, 1);
  return r;
}

std::vector<double> ramp(double from, double step) {
  std::vector<double> v(81);
  for (int e = 0; e < 81; ++e) v[e] = from + step * ((e * 37) % 81);
  return v;
}

TEST(ShrinkFullSquare, ConstantPilotGivesBackTheWeightedMean) {
  // After centring, the pilot's coefficients but the first are 0 up to the
  // jitter: the noisy ones are zeroed, and every value is the offset m_n * d.
  const std::vector<double> noisy = ramp(0.2, 0.007);
  const square_result r = full_square<false>(noisy, std::vector<double>(81, 0.6), 0.1);
  double mean = 0;
  for (double x : noisy) mean += x / 81;
  const double d = 0.36 / (0.01 / 81 + 0.36);
  for (int e = 0; e < 81; ++e) EXPECT_NEAR(r.estimate[e] / r.weight_sum[e], mean * d, 1e-6) << e;
}

TEST(ShrinkFullSquare, ValueAboveOneAddsExactlyTheWeight) {
  // sigma 0: every weight is 1, E = 81, d = 1, total = 82; restored values
  // are the samples, all above 1.
  const square_result r = full_square<false>(ramp(1.5, 0.01), ramp(0.5, 0.002), 0.0);
  const float w = static_cast<float>(1.0 / (9.0 * (82.0 * 9.0)));
  for (int e = 0; e < 81; ++e) {
    EXPECT_EQ(r.estimate[e], static_cast<double>(w)) << e;
    EXPECT_EQ(r.weight_sum[e], w) << e;
  }
}

TEST(ShrinkFullSquare, ZeroEnergyIsFlooredInBothLists) {
  // Copies of exactly 0: every weight and d are 0, so total = 0; the floor
  // keeps w finite instead of +inf.
  std::vector<double> noisy(81), pilot(81);
  for (std::size_t j = 0; j < 81; ++j) {
    noisy[j] = zero_noisy(81, j);
    pilot[j] = zero_pilot(81, j);
  }
  const square_result now = full_square<false>(noisy, pilot, 0.1);
  const square_result earlier = full_square<true>(noisy, pilot, 0.1);
  for (int e = 0; e < 81; ++e) {
    EXPECT_EQ(now.weight_sum[e], static_cast<float>(1.0 / (9.0 * (static_cast<double>(0.001f) * 9.0))));
    EXPECT_EQ(earlier.weight_sum[e], static_cast<float>(1.0 / (9.0 * (static_cast<double>(0.0001f) * 9.0))));
    EXPECT_EQ(now.estimate[e], 0.0);
  }
}

TEST(ShrinkFullSquare, MapValueOfTheReferencePixelServesTheWholeSquare) {
  // Only the centre pixel adds anything: its lengths are all h_max, so it
  // takes the full square; every other pixel's shape is empty.
  shrink_reference::inputs in = hand_call(9, 9, 5, 1, 5);
  for (int s = 0; s < 8; ++s) std::fill(in.masks[s * 25].begin(), in.masks[s * 25].end(), 0);
  for (int p = 0; p < 8; ++p) in.indices[40 + 81 * p] = 5;
  in.noisy = ramp(0.2, 0.008);
  in.pilot = ramp(0.25, 0.007);
  const filter_run plain = run_filter<false>(runtime_size(5), in);
  EXPECT_EQ(plain.coverage, std::vector<std::uint16_t>(81, 1));
  in.map.assign(81, 4.0);
  in.map[40] = in.sigma;  // the reference pixel holds sigma, every other pixel much more
  in.sigma = 7.0;
  const filter_run mapped = run_filter<false>(runtime_size(5), in);
  EXPECT_TRUE(same_bits(mapped.out, plain.out));
  EXPECT_TRUE(same_bits(mapped.weight_sum, plain.weight_sum));
  in.map[40] = 4.0;
  EXPECT_FALSE(same_bits(run_filter<false>(runtime_size(5), in).weight_sum, plain.weight_sum));
}

// --- the frame ----------------------------------------------------------------------

TEST(ShrinkFrame, JitterOfBothCopies) {
  shrink_reference::inputs in = hand_call(20, 30, 2, 1, 2);  // P = 600
  in.noisy.assign(600, 0.0);
  in.pilot.assign(600, 0.0);
  const filter_run r = run_filter<false>(runtime_size(2), in);
  const std::size_t P = 600;
  struct Case { std::size_t j; double noisy, pilot; };
  const Case cases[] = {{P - 1, 0.0, 128 * 1e-14}, {P - 2, 1e-14, 129 * 1e-14},
                        {P - 1 - 255, 255 * 1e-14, 383 * 1e-14},
                        {P - 1 - 256, 0.0, 128 * 1e-14}, {P - 1 - 512, 0.0, 128 * 1e-14}};
  for (const Case& c : cases) {
    EXPECT_EQ(r.noisy_copy[c.j], c.noisy) << c.j;
    EXPECT_EQ(r.pilot_copy[c.j], c.pilot) << c.j;
  }
}

}  // namespace
