/*
 * Unit tests of tilvar_colhard's steps and of the whole filter. Centring is checked for its
 * per-sample offset, its treatment of zeros and NaN, and for forming offset plus mean in double
 * before the single subtraction. Thresholding is checked case by case for which coefficients
 * survive, how the residual variance adds up and that the work area is cleared, and the residual
 * floor is checked at and around 1e-30. The whole filter is then run on realistic fixtures, once
 * with too short a factor table, where it stops, and once on a 64 x 64 image, which it must
 * denoise.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "tilvar_colhard/colhard_filter.hpp"

namespace {

using tilvar::fixed_size;
using tilvar::runtime_size;

// A quiet NaN used to check that NaN samples are centred and that NaN coefficients are rejected.
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

// --- centring ------------------------------------------------------------------

TEST(ColouredCentring, RemovesTheMeanAndAnOffsetFromNonzeroEntriesOnly) {
  const runtime_size sz(2);  // f = 3, g = 9
  std::vector<float> packed = {0.5f, 0.5f, 0.0f, 0.5f, -0.0f, 0.0f, 0.5f, nanf, 0.0f};
  // A null second pointer and a mean of 0.5 are passed; the offset of sample i turns out to be (i
  // + 13) * 1e-14, as the expected values below encode.
  tilvar::centre_with_offset(sz, packed.data(), nullptr, 0.5f, tilvar::colhard_rules.offset);
  // A sample equal to the mean ends at minus its offset, rounded once.
  for (int i : {0, 1, 3, 6}) {
    // For i = 0 this is 0.5 - (1.3e-13 + 0.5), about -1.3e-13, which the separate check below also
    // pins.
    const float expected = static_cast<float>(0.5 - ((i + 13) * 1e-14 + 0.5));
    EXPECT_EQ(packed[i], expected) << i;
    // The offset must survive: a centred sample equal to the mean may not come out as zero.
    EXPECT_NE(packed[i], 0.0f) << i;
  }
  EXPECT_NEAR(packed[0], -1.3e-13, 1e-16);
  EXPECT_TRUE(std::isnan(packed[7]));  // NaN is not zero: it is centred, and stays NaN
  // Exact zeros of either sign stay as they are.
  EXPECT_EQ(std::signbit(packed[4]), true);
  EXPECT_EQ(packed[2], 0.0f);
  EXPECT_EQ(packed[5], 0.0f);
  EXPECT_EQ(packed[8], 0.0f);
}

TEST(ColouredCentring, OffsetAndMeanAreSummedInDoubleBeforeTheDifference) {
  // x - (offset + mean) in double, one rounding: the alternative that
  // subtracts the mean in single precision first differs here.
  const runtime_size sz(2);
  const float x = 0.3f, mean = 0.1f;
  std::vector<float> packed(9, 0.0f);
  packed[4] = x;
  tilvar::centre_with_offset(sz, packed.data(), nullptr, mean, tilvar::colhard_rules.offset);
  // Index 4 carries offset (4 + 13) * 1e-14 = 17e-14, added to the widened mean before it is
  // subtracted from the widened sample.
  const float expected = static_cast<float>(static_cast<double>(x) - (17 * 1e-14 + static_cast<double>(mean)));
  const float single_first = static_cast<float>(static_cast<double>(x - mean) - 17 * 1e-14);
  // This assertion proves the data can tell the two orders apart; without it the next check would
  // pass for either.
  ASSERT_NE(expected, single_first);
  EXPECT_EQ(packed[4], expected);
}

// --- threshold -----------------------------------------------------------------

struct threshold_case {
  const char* what;
  std::vector<float> coeffs, levels;
  // lambda multiplies each coefficient's level; a coefficient is kept only when its magnitude
  // exceeds lambda * level.
  double lambda;
  float dc;
  std::vector<float> kept;
  // The expected return value: dc squared plus the squared level of every kept coefficient. In the
  // first case that is 0.25 * 0.25 plus 0.25 for each of the two kept entries at level 0.5.
  float variance;
};

TEST(ColouredThreshold, KeepsCoefficientsStrictlyAboveTheirLevel) {
  // The next float above 1.5, so 1.5 * 0.5 * 3 equals the threshold exactly while this value lies
  // just above it.
  const float above = std::nextafter(1.5f, 2.0f);
  const threshold_case cases[] = {
      {"equal to lambda*s is rejected, just above is kept", {1.5f, -1.5f, above, -above}, {0.5f, 0.5f, 0.5f, 0.5f},
       3.0, 0.25f, {0.0f, 0.0f, above, -above}, 0.25f * 0.25f + 0.25f + 0.25f},
      // lambda*s in double is 0.30000000000000004 > 0.3f; in single it would
      // equal 0.3f and the coefficient would go.
      {"the product is formed in double", {0.3f}, {3.0f}, 0.1, 0.0f, {0.3f}, 9.0f},
      {"NaN is rejected and adds nothing", {nanf, 2.0f}, {1.0f, 1.0f}, 1.0, 0.5f, {0.0f, 2.0f}, 0.25f + 1.0f},
      {"a level of 0 keeps every nonzero coefficient, adding 0", {1e-20f, -3.0f}, {0.0f, 0.0f}, 2.7, 0.5f,
       {1e-20f, -3.0f}, 0.25f},
      {"lambda 0 keeps every nonzero coefficient", {1e-20f, -1e-20f}, {1.0f, 2.0f}, 0.0, 1.0f,
       {1e-20f, -1e-20f}, 1.0f + 1.0f + 4.0f},
      {"negative levels keep everything, adding positive squares", {0.5f, -0.5f}, {-1.0f, -2.0f}, 2.7, -0.5f,
       {0.5f, -0.5f}, 0.25f + 1.0f + 4.0f},
      {"every coefficient rejected leaves the mean term alone", {0.1f, -0.2f}, {1.0f, 1.0f}, 2.7, 0.75f,
       {0.0f, 0.0f}, 0.5625f},
      {"exact zeros are neither tested nor counted", {0.0f, -0.0f, 1.0f}, {5.0f, 5.0f, 0.1f}, 0.0, 0.0f,
       {0.0f, -0.0f, 1.0f}, 0.1f * 0.1f},
  };
  const runtime_size sz(2);
  for (const threshold_case& c : cases) {
    // The unused tail stays zero so it is neither tested nor counted; levels of 7 and a work area
    // filled with 3 show whether the call touches them.
    std::vector<float> coeffs(9, 0.0f), levels(9, 7.0f), work_a(9, 3.0f);
    std::copy(c.coeffs.begin(), c.coeffs.end(), coeffs.begin());
    std::copy(c.levels.begin(), c.levels.end(), levels.begin());
    const float v = tilvar::detail::threshold_coefficients(sz, coeffs.data(), work_a.data(), c.lambda,
                                                           levels.data(), c.dc);
    EXPECT_EQ(v, c.variance) << c.what;
    for (std::size_t q = 0; q < c.kept.size(); ++q)
      EXPECT_EQ(std::memcmp(&coeffs[q], &c.kept[q], sizeof(float)), 0) << c.what << " at " << q;
    // Every entry of the work area must come back zero, whatever the case.
    for (float x : work_a) EXPECT_EQ(x, 0.0f) << c.what;
  }
}

TEST(ColouredThreshold, ResidualVarianceFloor) {
  // The floor is 1e-30: smaller values, including 0, are raised to it, 1e-30 itself is kept,
  // larger values pass, and NaN is expected back as NaN.
  EXPECT_EQ(tilvar::floor_residual_variance(0.0f), 1e-30f);
  EXPECT_EQ(tilvar::floor_residual_variance(1e-31f), 1e-30f);
  EXPECT_EQ(tilvar::floor_residual_variance(1e-30f), 1e-30f);
  EXPECT_EQ(tilvar::floor_residual_variance(2e-30f), 2e-30f);
  EXPECT_TRUE(std::isnan(tilvar::floor_residual_variance(nanf)));
}

// --- the whole filter -------------------------------------------------------------

template <class Size>
std::vector<double> run(Size sz, const tilvar_fixture::colhard_inputs& in, int dft) {
  tilvar::colhard_call call = in.call();
  std::vector<double> psd;
  // When the requested grid differs from the fixture's, a low-pass spectrum of that size replaces
  // it; psd lives to the end of this function, so the pointer stays valid through the run.
  if (dft != in.dft_size) {
    psd = tilvar_fixture::lowpass_psd(dft);
    call.frame.dft_size = dft;
    call.frame.noise_psd = psd.data();
  }
  std::vector<double> out(in.noisy.size());
  bool allocated = false;
  const tilvar::filter_status st = tilvar::run_colhard_filter(sz, call, out.data(), &allocated);
  // Both flags are checked: the filter must have allocated its scratch and finished.
  EXPECT_TRUE(allocated && st.ok);
  return out;
}

TEST(ColhardFilter, ShapeLargerThanTheFactorTableStopsTheFilter) {
  tilvar_fixture::colhard_inputs in = tilvar_fixture::make_colhard_inputs(24, 24, 4);
  tilvar::colhard_call call = in.call();
  // Five factors are too few for the shapes of h_max 4; the status must report a shape_size above
  // five.
  call.factor_count = 5;
  std::vector<double> out(in.noisy.size());
  bool allocated = false;
  const tilvar::filter_status st = tilvar::run_colhard_filter(runtime_size(4), call, out.data(), &allocated);
  // The scratch is still allocated before the filter stops.
  EXPECT_TRUE(allocated);
  EXPECT_FALSE(st.ok);
  EXPECT_GT(st.shape_size, 5);
}

TEST(ColhardFilter, RealisticInputDenoises) {
  const tilvar_fixture::colhard_inputs in = tilvar_fixture::make_colhard_inputs(64, 64, 6);
  const std::vector<double> out = run(fixed_size<6>{}, in, 32);
  double noisy_err = 0, out_err = 0;
  for (std::size_t j = 0; j < out.size(); ++j) {
    ASSERT_TRUE(std::isfinite(out[j])) << j;
    // Squared errors of the noisy input and of the output, both against the clean image.
    noisy_err += (in.noisy[j] - in.clean[j]) * (in.noisy[j] - in.clean[j]);
    out_err += (out[j] - in.clean[j]) * (out[j] - in.clean[j]);
  }
  EXPECT_LT(out_err, noisy_err / 2);  // at least 3 dB better
}

}  // namespace
