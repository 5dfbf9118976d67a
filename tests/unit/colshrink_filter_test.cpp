/*
 * Unit tests for the coloured Wiener stage. They pin the per-coefficient and mean weights to the
 * bit, including the 0/0, underflow, signed-zero and NaN cases. They then check the centring of
 * the noisy and pilot images and the jitter written into the scratch copies. Finally a full run,
 * with the hard-threshold result as pilot, must lower the squared error against the clean image.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "tilvar_colshrink/colshrink_filter.hpp"

namespace {

using tilvar::fixed_size;
using tilvar::runtime_size;

constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

// Compares bit patterns, so +0 and -0 differ where == sees them as equal; callers pair it with
// isnan so that any two NaNs also count as a match.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// --- weights -------------------------------------------------------------------

TEST(ColouredWiener, CoefficientWeights) {
  // Each case gives the three inputs, the factor k passed last, the value expected back in a, and
  // the returned variance.
  struct Case {
    const char* what;
    float a, b, s;
    double k;
    float kept, variance;
  };
  const Case cases[] = {
      // 0/0: no pilot power and no noise power keep the coefficient.
      {"pilot 0, level 0", 0.5f, 0.0f, 0.0f, 1.3, 0.5f, 0.0f},
      {"pilot 0, wiener_factor 0", 0.5f, 0.0f, 0.2f, 0.0, 0.5f, 0.2f * ((1.0f * 1.0f) * 0.2f)},
      {"a pilot square that underflows, level 0", 0.5f, 1e-30f, 0.0f, 1.3, 0.5f, 0.0f},
      {"level 0 with a pilot: weight 1, nothing added", -0.25f, 0.1f, 0.0f, 1.3, -0.25f, 0.0f},
      {"pilot 0 against noise: weight 0, nothing added", 0.5f, 0.0f, 0.2f, 1.3, 0.0f, 0.0f},
      {"wiener_factor 0 with a pilot: weight 1, adds s*s", 0.5f, 0.3f, 0.2f, 0.0, 0.5f, 0.2f * ((1.0f * 1.0f) * 0.2f)},
      {"exact zero: neither weighted nor counted", -0.0f, 0.3f, 0.2f, 1.3, -0.0f, 0.0f},
      {"NaN pilot", 0.5f, nanf, 0.2f, 1.3, nanf, nanf},
  };
  const runtime_size sz(1);  // one coefficient
  for (const Case& c : cases) {
    float a = c.a, b = c.b, s = c.s;
    const float v = tilvar::detail::weigh_coefficients(sz, &a, &b, &s, c.k);
    // weigh_coefficients rewrites a in place, so the kept coefficient is read back from a after
    // the call.
    EXPECT_TRUE(same_bits(a, c.kept) || (std::isnan(a) && std::isnan(c.kept))) << c.what << ": " << a;
    EXPECT_TRUE(same_bits(v, c.variance) || (std::isnan(v) && std::isnan(c.variance))) << c.what << ": " << v;
  }
  // A general weight, every rounding in its place: single squares, the double
  // quotient of B / (S k + B) rounded once, the variance term
  // single(s * single(single(w*w) * s)).
  float a = 0.7f, b = 0.279f, s = 0.354f;
  // The squares are taken in float before widening. With these values B is about 0.07784, S about
  // 0.12532 and w about 0.07784 / 0.29088 = 0.2676, so a becomes about 0.187.
  const double B = static_cast<double>(b * b), S = static_cast<double>(s * s), k = 1.7;
  const float w = static_cast<float>(B / (S * k + B));
  ASSERT_NE(w, static_cast<float>(static_cast<double>(b) * b / (static_cast<double>(s) * s * k + static_cast<double>(b) * b)))
      << "the squares rounded to single must matter here";
  const float v = tilvar::detail::weigh_coefficients(sz, &a, &b, &s, k);
  EXPECT_EQ(a, 0.7f * w);
  EXPECT_EQ(v, 0.354f * ((w * w) * 0.354f));
}

TEST(ColouredWiener, MeanTerm) {
  // 0/0: a pilot mean of 0 with no noise keeps the mean.
  EXPECT_EQ(tilvar::detail::weigh_mean(0.0f, 0.0f, 1.3, 4.0).weight, 1.0f);
  // A wiener_factor of 0 keeps the mean even against noise; with both noise and factor nonzero the
  // zero mean gets weight 0.
  EXPECT_EQ(tilvar::detail::weigh_mean(0.0f, 0.3f, 0.0, 4.0).weight, 1.0f);
  EXPECT_EQ(tilvar::detail::weigh_mean(0.0f, 0.3f, 1.3, 4.0).weight, 0.0f);
  // d = P / (D k / n + P); its variance single(single(dc * single(d*d)) * dc).
  const float dc = 0.913f;
  // Worked example: P is about 1e-6 and D k / n is 0.8336 * 1.3 / 7 = 0.1548, so d is about
  // 6.5e-6.
  const tilvar::detail::mean_term t = tilvar::detail::weigh_mean(0.001f, dc, 1.3, 7.0);
  const double P = static_cast<double>(0.001f * 0.001f), D = static_cast<double>(dc * dc);
  const float d = static_cast<float>(P / (D * 1.3 / 7.0 + P));
  EXPECT_EQ(t.weight, d);
  EXPECT_EQ(t.variance, (dc * (d * d)) * dc);
  EXPECT_NE(t.variance, (d * d) * (dc * dc)) << "the order of the products must matter here";
}

// --- centring ------------------------------------------------------------------

TEST(ColouredWiener, CentringOfBothImages) {
  const fixed_size<4> sz;  // f = 7, g = 49
  std::vector<float> noisy(49, 4.25f), pilot(49, 4.25f);
  noisy[10] = 0.0f;  // an exact zero: neither it nor its pilot sample is centred
  tilvar::centre_with_offset(sz, noisy.data(), pilot.data(), 4.25f, tilvar::colshrink_rules.offset);
  // A sample equal to the mean: 4.25 + i*1e-17 rounds back to 4.25 while the
  // offset stays below half an ulp of 4.25 (4.4e-16), so the sample centres
  // to exactly 0; past that, to minus one ulp. The pilot's offset is i + 2.
  EXPECT_TRUE(same_bits(noisy[0], 0.0f));
  EXPECT_EQ(noisy[43], 0.0f);
  // At i = 45 the offset 4.5e-16 passes half of 2^-50, the ulp of 4.25, so the centred sample is
  // minus one ulp.
  EXPECT_EQ(noisy[45], static_cast<float>(-std::ldexp(1.0, -50)));
  EXPECT_EQ(pilot[41], 0.0f);
  EXPECT_EQ(pilot[43], static_cast<float>(-std::ldexp(1.0, -50)));  // 45e-17: one ulp
  EXPECT_EQ(noisy[10], 0.0f);
  EXPECT_EQ(pilot[10], 4.25f);
}

// --- the frame -------------------------------------------------------------------

TEST(ColouredWiener, JitterOfBothCopies) {
  tilvar_fixture::colhard_inputs in = tilvar_fixture::make_colhard_inputs(20, 30, 4, 9);
  const std::size_t P = in.noisy.size();
  std::vector<double> zeros(P, 0.0), pilot(P, 0.0), out(P);
  // Noisy and pilot inputs are all zero, so the scratch copies hold nothing but the added jitter.
  in.noisy = zeros;
  tilvar::colshrink_call call{in.call().frame, 0.5};
  call.frame.pilot_image = pilot.data();
  const runtime_size sz(4);
  tilvar::with_scratch([&](tilvar::arena& a) { return tilvar::carve_coloured_scratch(a, sz, call.frame); },
                       [&](const tilvar::coloured_scratch& s) {
                         tilvar::colshrink_filter(sz, call, s, out.data());
                         // The expectations require a jitter of 3e-17 times a count that is 0 at
                         // the last sample, again 0 at 256 before it and 255 at 255 before it. The
                         // pilot copy reads 13 steps higher at each of these places.
                         const double step = 3e-17;
                         EXPECT_EQ(s.noisy_copy[P - 1], 0.0);
                         EXPECT_EQ(s.noisy_copy[P - 1 - 256], 0.0);
                         EXPECT_EQ(s.noisy_copy[P - 1 - 255], 255 * step);
                         EXPECT_EQ(s.pilot_copy[P - 1], 13 * step);
                         EXPECT_EQ(s.pilot_copy[P - 1 - 256], 13 * step);
                         EXPECT_EQ(s.pilot_copy[P - 1 - 255], 268 * step);
                       });
}

// Runs the whole filter with the given image as pilot; when dft differs from the fixture's size, a
// low-pass PSD of that size replaces the noise PSD.
template <class Size>
std::vector<double> run(Size sz, const tilvar_fixture::colhard_inputs& in, const std::vector<double>& pilot,
                        int dft) {
  tilvar::colshrink_call call{in.call().frame, 1.0};
  call.frame.pilot_image = pilot.data();
  // Declared outside the branch, so the buffer the frame points at stays alive through
  // run_colshrink_filter.
  std::vector<double> psd;
  if (dft != in.dft_size) {
    psd = tilvar_fixture::lowpass_psd(dft);
    call.frame.dft_size = dft;
    call.frame.noise_psd = psd.data();
  }
  std::vector<double> out(in.noisy.size());
  EXPECT_TRUE(tilvar::run_colshrink_filter(sz, call, out.data()));
  return out;
}

TEST(ColshrinkFilter, RefinesTheHardResult) {
  const tilvar_fixture::colhard_inputs in = tilvar_fixture::make_colhard_inputs(64, 64, 6);
  std::vector<double> hard(in.noisy.size());
  bool allocated = false;
  // The hard-threshold pass must succeed; its output becomes the pilot for the refinement at DFT
  // size 32.
  ASSERT_TRUE(tilvar::run_colhard_filter(fixed_size<6>{}, in.call(), hard.data(), &allocated).ok);
  const std::vector<double> out = run(fixed_size<6>{}, in, hard, 32);
  double hard_err = 0, out_err = 0;
  for (std::size_t j = 0; j < out.size(); ++j) {
    ASSERT_TRUE(std::isfinite(out[j])) << j;
    hard_err += (hard[j] - in.clean[j]) * (hard[j] - in.clean[j]);
    out_err += (out[j] - in.clean[j]) * (out[j] - in.clean[j]);
  }
  // Summed squared error against the clean image must drop below that of the hard result, and
  // every output must be finite.
  EXPECT_LT(out_err, hard_err);
}

}  // namespace
