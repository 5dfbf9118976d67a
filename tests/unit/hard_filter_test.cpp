#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "shared/jitter.hpp"
#include "tilvar_hard/hard_filter.hpp"

namespace {

using tilvar::fixed_size;
using tilvar::runtime_size;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A small call built by hand: scale_set = 1..h_max, so a scale index is the
// length itself; every pixel starts with all eight lengths h_max and sample
// 0.5. Geometric masks unless a test fills its own.
struct tiny : tilvar_fixture::hard_inputs {
  tiny(int m, int n, int h) {
    rows = m;
    cols = n;
    h_max = h;
    sigma = 0.1;
    noisy.assign(m * n, 0.5);
    factors.assign((2 * h - 1) * (2 * h - 1), 2.7);
    indices.assign(8 * m * n, static_cast<std::uint8_t>(h));
    dct = tilvar_fixture::dct_matrices(2 * h - 1);
    masks = tilvar_fixture::sector_masks(h);
    for (int s = 1; s <= h; ++s) set.push_back(s);
  }

  void fill_masks(bool centre_only) {
    const int f = 2 * h_max - 1;
    for (auto& m : masks) {
      m.assign(f * f, centre_only ? 0 : 1);
      m[(h_max - 1) + f * (h_max - 1)] = 1;
    }
  }

  tilvar::hard_call call() {
    link();
    tilvar::hard_call c = hard_inputs::call(limit, proportional);
    c.noise_sigma_map = map.empty() ? nullptr : map.data();
    return c;
  }

  struct result {
    std::vector<double> out;
    std::vector<float> weight_sum;
    std::vector<std::uint16_t> coverage;
  };

  // Runs the filter on a scratch block of its own and keeps the accumulators.
  template <bool Earlier = false>
  result run() {
    const tilvar::hard_call c = call();
    const runtime_size sz(h_max);
    tilvar::arena measure;
    tilvar::carve_hard_scratch(measure, sz, c);
    std::vector<unsigned char> block(measure.used());
    tilvar::arena carve(block.data());
    const tilvar::hard_scratch s = tilvar::carve_hard_scratch(carve, sz, c);
    result r;
    r.out.resize(rows * cols);
    tilvar::hard_filter<runtime_size, Earlier>(sz, c, s, r.out.data());
    r.weight_sum.assign(s.weight_sum, s.weight_sum + rows * cols);
    r.coverage.assign(s.coverage_count, s.coverage_count + rows * cols);
    return r;
  }

  std::vector<double> map;
  std::int32_t limit = 1 << 20;
  bool proportional = true;
};


TEST(HardFilter, RealisticInputTakesBothPathsAndDenoises) {
  tiny t(64, 64, 8);
  tilvar_fixture::hard_inputs& in = t;
  in = tilvar_fixture::make_hard_inputs(64, 64, 8);
  const auto r = t.run();
  double noisy_err = 0, out_err = 0;
  for (std::size_t j = 0; j < r.out.size(); ++j) {
    ASSERT_TRUE(std::isfinite(r.out[j])) << j;
    noisy_err += (in.noisy[j] - in.clean[j]) * (in.noisy[j] - in.clean[j]);
    out_err += (r.out[j] - in.clean[j]) * (r.out[j] - in.clean[j]);
  }
  EXPECT_LT(out_err, noisy_err / 4);  // at least 6 dB better
  int full = 0;
  for (int l = 7; l <= 56; ++l)
    for (int k = 7; k <= 56; ++k) {
      bool all = true;
      for (int p = 0; p < 8; ++p) all = all && in.set[in.indices[k + 64 * l + p * 4096] - 1] == 8;
      full += all;
    }
  EXPECT_GT(full, 20);
}

// --- the frame ---------------------------------------------------------------

TEST(HardFilter, CoverageLimit) {
  // Full 3 x 3 windows on a 5 x 5 image.
  tiny t(5, 5, 2);
  t.fill_masks(false);
  t.limit = -1;  // every pixel skipped: nothing covered, 0/0 everywhere
  for (double v : t.run().out) EXPECT_TRUE(std::isnan(v));

  // Limit 0: a pixel is a reference pixel only while nothing covers it, so
  // the reference pixels are those at even rows and columns.
  t.limit = 0;
  const auto r = t.run();
  for (int c = 0; c < 5; ++c)
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(r.coverage[k + 5 * c], (k % 2 ? 2 : 1) * (c % 2 ? 2 : 1)) << k << "," << c;
}

TEST(HardFilter, BorderPixelWithAllLengthsMaximalUsesTheClippedWindow) {
  tiny t(7, 7, 3);  // geometric masks: all lengths 3 select the whole 5 x 5 square
  for (int e = 0; e < 49; ++e) t.noisy[e] = 0.2 + 0.01 * (e % 9);
  const auto r = t.run();
  // Every reference pixel covers exactly its window clipped to the image.
  long total = 0;
  for (int e = 0; e < 49; ++e) {
    total += r.coverage[e];
    EXPECT_GT(r.weight_sum[e], 0.0f);
    EXPECT_TRUE(std::isfinite(r.out[e]));
  }
  const int per_row[7] = {3, 4, 5, 5, 5, 4, 3};
  long expected = 0;
  for (int a : per_row)
    for (int b : per_row) expected += a * b;
  EXPECT_EQ(total, expected);
}

TEST(HardFilter, ThresholdDecidesTheRetainedCountAndWeight) {
  // A 1 x 3 image, full masks, limit 0: two shapes of two pixels each
  // (reference pixels 0 and 2). S = 1 + kept coefficients, w = 1/(m S).
  struct Case { double sigma; double w; const char* what; };
  const Case cases[] = {
      {0.0, 1.0 / 6, "thr 0 keeps every coefficient"},
      {-1.0, 1.0 / 6, "a negative thr keeps every coefficient"},
      {nan, 1.0 / 6, "a NaN thr keeps every coefficient"},
      {inf, 1.0 / 2, "an infinite thr zeroes every finite coefficient, the first too"},
  };
  for (const Case& c : cases) {
    tiny t(1, 3, 2);
    t.fill_masks(false);
    t.limit = 0;
    t.noisy = {0.2, 0.5, 0.6};
    t.sigma = c.sigma;
    const auto r = t.run();
    EXPECT_EQ(r.weight_sum[0], static_cast<float>(c.w)) << c.what;
    EXPECT_EQ(r.weight_sum[2], static_cast<float>(c.w)) << c.what;
    if (c.sigma == inf) {  // each shape gives its mean alone
      const float m1 = static_cast<float>((0.2 + 0.5) / 2), m2 = static_cast<float>((0.5 + 0.6) / 2);
      EXPECT_NEAR(r.out[0], m1, 1e-6) << c.what;
      EXPECT_NEAR(r.out[2], m2, 1e-6) << c.what;
      EXPECT_NEAR(r.out[1], (m1 + m2) / 2, 1e-6) << c.what;
    } else {  // nothing zeroed: the samples come back
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.out[j], t.noisy[j], 1e-6) << c.what;
    }
  }
}

TEST(HardFilter, NaNSampleGivesZeroValuesWithFullWeight) {
  tiny t(1, 3, 2);
  t.fill_masks(false);
  t.limit = 0;
  t.noisy = {0.2, nan, 0.6};
  const auto r = t.run();
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(r.out[j], 0.0) << j;                       // NaN values clip to 0
    EXPECT_GE(r.weight_sum[j], static_cast<float>(1.0 / 6)) << j;  // NaN coefficients all count
  }
}

TEST(HardFilter, OnePixelShapesReturnTheClippedSample) {
  tiny t(4, 3, 3);
  t.fill_masks(true);
  t.indices.assign(t.indices.size(), 2);  // never the full square
  t.noisy = {-0.5, 0.0, 0.25, 0.75, 1.0, 1.5, inf, -inf, 0.125, 0.3, 0.6, 0.9};
  const auto r = t.run();
  std::vector<double> copy(12);
  tilvar::jitter_ramp(copy.data(), t.noisy.data(), 12, 0, tilvar::white_jitter_step);
  for (int j = 0; j < 12; ++j) {
    const float x = static_cast<float>(copy[j]);
    // An infinite sample minus its own mean is NaN, which clips to 0.
    const double expected = std::isinf(x) ? 0.0 : (x >= 1.0f ? 1.0 : (x > 0.0f ? x : 0.0));
    EXPECT_EQ(r.out[j], expected) << j;
    EXPECT_EQ(r.coverage[j], 1);
  }
}

TEST(HardFilter, OneByOneWindowTakesTheFlatSquare) {
  tiny t(3, 2, 1);  // h_max 1: every square is one pixel and inside the image
  t.noisy = {0.25, -1.0, 2.0, 0.5, 0.75, 0.0};
  const auto r = t.run();
  const double expected[] = {0.25, 0.0, 1.0, 0.5, 0.75, 0.0};
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(r.out[j], expected[j], 1e-12) << j;
}

TEST(HardFilter, NoiseMapValueOfTheReferencePixelServesItsWholeShape) {
  tiny t(1, 3, 2);
  t.fill_masks(false);
  t.limit = 0;
  t.noisy = {0.2, 0.5, 0.6};
  t.sigma = nan;               // unused when a map is given
  t.map = {inf, 0.0, 0.0};     // shape of pixel 0: w = 1/2; of pixel 2: w = 1/6
  auto r = t.run();
  EXPECT_EQ(r.weight_sum[0], 0.5f);
  EXPECT_EQ(r.weight_sum[1], 0.5f + static_cast<float>(1.0 / 6));
  EXPECT_EQ(r.weight_sum[2], static_cast<float>(1.0 / 6));
  // The earlier argument list has no map: the NaN sigma keeps everything.
  r = t.run<true>();
  EXPECT_EQ(r.weight_sum[0], static_cast<float>(1.0 / 6));
}

TEST(HardFilter, EarlierArgumentListCountsOnlyNonzeroCoefficients) {
  // One pixel, sigma 0: its only coefficient is exactly 0 after centring.
  // The current list counts it (S = 2, w = 1/2); the earlier skips it (w = 1).
  tiny t(1, 1, 2);
  t.sigma = 0.0;
  EXPECT_EQ(t.run<false>().weight_sum[0], 0.5f);
  EXPECT_EQ(t.run<true>().weight_sum[0], 1.0f);
}

TEST(HardThreshold, EarlierListKeepsTheFactorInDouble) {
  // factor 1 + 2^-25 rounds to 1 in single precision; sigma 1 + 2^-24 sits
  // halfway between two floats, so only the double factor tips it upward.
  const double factor = 1.0 + std::ldexp(1.0, -25);
  const double sigma = 1.0 + std::ldexp(1.0, -24);
  EXPECT_EQ(tilvar::detail::hard_threshold<false>(factor, sigma), 1.0f);
  EXPECT_EQ(tilvar::detail::hard_threshold<true>(factor, sigma), 1.0f + std::ldexp(1.0f, -23));
}

TEST(HardThreshold, MagnitudeEqualToTheThresholdSurvives) {
  struct Case { float x, thr; bool kept; };
  const Case cases[] = {{0.5f, 0.5f, true}, {-0.5f, 0.5f, true}, {0.49f, 0.5f, false},
                        {-0.49f, 0.5f, false}, {0.0f, 0.0f, true}, {static_cast<float>(nan), 1.0f, true},
                        {static_cast<float>(inf), static_cast<float>(inf), true}};
  for (const Case& c : cases) {
    float x = c.x;
    EXPECT_EQ(tilvar::detail::keep_coefficient(x, c.thr), c.kept) << c.x;
    if (!c.kept) {
      EXPECT_EQ(x, 0.0f);
    }
  }
}

// --- the full square ------------------------------------------------------

struct square_result {
  std::vector<double> estimate;
  std::vector<float> weight_sum;
  std::vector<std::uint16_t> coverage;
};

// Runs the full-square path alone for the centre pixel of an 11 x 11 image
// (h_max 6) whose samples are given.
square_result full_square(const std::vector<double>& noisy, double sigma) {
  tiny t(11, 11, 6);
  const tilvar::hard_call call = t.call();
  const fixed_size<6> sz;
  tilvar::arena measure;
  tilvar::carve_hard_scratch(measure, sz, call);
  std::vector<unsigned char> block(measure.used());
  tilvar::arena carve(block.data());
  const tilvar::hard_scratch s = tilvar::carve_hard_scratch(carve, sz, call);
  tilvar::jitter_ramp(s.noisy_copy, noisy.data(), 121, 0, tilvar::white_jitter_step);
  square_result r{std::vector<double>(121, 0.0), std::vector<float>(121, 0.0f), std::vector<std::uint16_t>(121, 0)};
  const tilvar::accumulators acc{r.estimate.data(), r.weight_sum.data(), r.coverage.data(), 11};
  tilvar::detail::hard_full_square<fixed_size<6>, false>(sz, call, s, acc, 5, 5, sigma);
  return r;
}

TEST(FullSquarePath, FlatSquareAddsItsClippedMean) {
  const float w = static_cast<float>(1.0 / 121);
  struct Case { double value; float c; };
  const Case cases[] = {{0.5, 0.5f}, {1.25, 1.0f}, {-0.1, 0.0f}};
  for (const Case& c : cases) {
    const square_result r = full_square(std::vector<double>(121, c.value), 0.1);
    for (int e = 0; e < 121; ++e) {
      EXPECT_EQ(r.estimate[e], static_cast<double>(c.c * w)) << c.value;
      EXPECT_EQ(r.weight_sum[e], w);
      EXPECT_EQ(r.coverage[e], 1);
    }
  }
}

TEST(FullSquarePath, TransformedSquareWeightFollowsTheRetainedCount) {
  const float flat_w = static_cast<float>(1.0 / 121);
  const float all_kept = static_cast<float>(1.0 / (121.0 * 121.0));
  std::vector<double> ramp(121);
  for (int e = 0; e < 121; ++e) ramp[e] = 0.3 + 0.004 * e;
  struct Case { std::vector<double> square; double sigma; float w; const char* what; };
  const Case cases[] = {
      {ramp, 0.0, all_kept, "thr 0 keeps all g coefficients"},
      {ramp, -0.5, all_kept, "a negative thr keeps all"},
      {ramp, inf, flat_w, "an infinite thr keeps only the first"},
      // Samples beyond the minimum's start value are never flat.
      {std::vector<double>(121, 100001.0), 0.0, all_kept, "flat but above 100000"},
  };
  for (const Case& c : cases) {
    const square_result r = full_square(c.square, c.sigma);
    for (int e = 0; e < 121; ++e) {
      ASSERT_EQ(r.weight_sum[e], c.w) << c.what;
      ASSERT_EQ(r.coverage[e], 1) << c.what;
    }
    if (c.sigma == inf) {  // the first coefficient alone: the square's mean
      for (int e = 0; e < 121; ++e) EXPECT_NEAR(r.estimate[e] / flat_w, 0.54, 1e-5) << e;
    }
  }
  // Restored values above 1 add exactly w, values at or below 0 add nothing.
  std::vector<double> wide(121);
  for (int e = 0; e < 121; ++e) wide[e] = (e % 2) ? 3.0 : -2.0;
  const square_result r = full_square(wide, 0.0);
  for (int e = 0; e < 121; ++e)
    EXPECT_EQ(r.estimate[e], (e % 2) ? static_cast<double>(all_kept) : 0.0) << e;
}

TEST(FullSquarePath, NaNSampleIsNeverFlatAndAddsOnlyWeight) {
  std::vector<double> square(121, 0.5);
  square[60] = nan;
  const square_result r = full_square(square, 0.1);
  for (int e = 0; e < 121; ++e) {
    EXPECT_EQ(r.estimate[e], 0.0);
    EXPECT_EQ(r.weight_sum[e], static_cast<float>(1.0 / (121.0 * 121.0)));  // every NaN counts
    EXPECT_EQ(r.coverage[e], 1);
  }
}

// --- jitter and aggregation ----------------------------------------------------

TEST(JitterRamp, RepeatsEvery256ElementsCountingFromTheLast) {
  const std::size_t P = 600;
  std::vector<double> zeros(P, 0.0), copy(P);
  tilvar::jitter_ramp(copy.data(), zeros.data(), P, 0, tilvar::white_jitter_step);
  EXPECT_EQ(copy[P - 1], 0.0);
  EXPECT_EQ(copy[P - 1 - 256], 0.0);
  EXPECT_EQ(copy[P - 1 - 512], 0.0);
  EXPECT_EQ(copy[P - 2], 1e-14);
  EXPECT_EQ(copy[P - 1 - 255], 255 * 1e-14);
  tilvar::jitter_ramp(copy.data(), zeros.data(), P, 128, tilvar::white_jitter_step);
  EXPECT_EQ(copy[P - 1], 128 * 1e-14);
  EXPECT_EQ(copy[P - 1 - 255], 383 * 1e-14);
  EXPECT_EQ(copy[P - 1 - 256], 128 * 1e-14);
}

TEST(AggregateEstimate, ClipsValuesButCountsEveryShapePixel) {
  // A 1 x 4 image, h_max 2 (f = 3), reference pixel (0, 1): window columns 0..2.
  const runtime_size sz(2);
  std::vector<double> estimate(4, 0.0);
  std::vector<float> weight_sum(4, 0.0f);
  std::vector<std::uint16_t> coverage = {0, 65535, 7, 0};
  const tilvar::accumulators acc{estimate.data(), weight_sum.data(), coverage.data(), 1};
  // Window layout: pixel (rr = 1, cc) at 1 + 3 cc.
  std::vector<float> values(9, 0.0f);
  values[1] = -0.75f;                    // t + x = -0.25: 0
  values[4] = static_cast<float>(nan);   // NaN: 0
  values[7] = 2.0f;                      // 2.5: 1
  std::vector<std::uint8_t> mask(9, 0);
  mask[1] = mask[4] = mask[7] = 255;
  tilvar::aggregate_estimate(sz, acc, values.data(), 0.5f, 0.25, mask.data(), 0, 1,
                             tilvar::clip_window(0, 1, 2, 1, 4));
  EXPECT_EQ(estimate, (std::vector<double>{0.0, 0.0, 0.25, 0.0}));
  EXPECT_EQ(weight_sum, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.0f}));
  EXPECT_EQ(coverage, (std::vector<std::uint16_t>{1, 0, 8, 0}));  // 65535 wraps to 0
}

}  // namespace
