#include "dft/dft2_half.hpp"
#include "dft/sin_cos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "unit/mpfr_reference.hpp"

namespace {

using tilvar_test::mpfr_numbers;
using tilvar_test::reference_sin_cos;
using std::size_t;

constexpr double kTwoPi = 6.283185307179586;  // the angle formula's 2 pi
const double kInf = std::numeric_limits<double>::infinity();

// Bits of a double: +0 and -0 differ, NaNs compare equal to themselves.
std::uint64_t bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// The angle of row i of an n-point table, formed exactly as the table does.
double table_angle(int i, int n) { return (static_cast<double>(i) * kTwoPi) * (1.0 / n); }

// Compares one angle with MPFR; returns false (after reporting) on a mismatch.
template <class SinCos>
bool matches_reference(double theta, SinCos sin_cos) {
  double s, c, rs, rc;
  sin_cos(theta, &s, &c);
  reference_sin_cos(theta, &rs, &rc);
  EXPECT_EQ(bits(s), bits(rs)) << std::hexfloat << "sin " << theta << ": " << s << " vs " << rs;
  EXPECT_EQ(bits(c), bits(rc)) << std::hexfloat << "cos " << theta << ": " << c << " vs " << rc;
  return bits(s) == bits(rs) && bits(c) == bits(rc);
}

void rounded(double theta, double* s, double* c) { tilvar::sin_cos_rounded(theta, s, c); }

// The slow path alone, started at 96 bits so that the harder angles also
// take its doublings of precision.
void slow_only(double theta, double* s, double* c) {
  tilvar::sin_cos_detail::sin_cos_slow(theta, s, c, 3);
}

// Angles next to the hard spots of the reduction and of the domain: the
// doubles around every multiple of pi/4 up to 2 pi (reduced arguments near 0
// and quadrant boundaries), just below 2 pi, and tiny angles where sin is the
// angle itself and cos is 1, or nearly.
std::vector<double> hand_picked_angles() {
  std::vector<double> angles;
  mpfr_numbers n(200);
  for (int k = 1; k <= 8; ++k) {
    mpfr_const_pi(n.x(), MPFR_RNDN);
    mpfr_mul_ui(n.x(), n.x(), static_cast<unsigned long>(k), MPFR_RNDN);
    mpfr_div_ui(n.x(), n.x(), 4, MPFR_RNDN);
    double a = mpfr_get_d(n.x(), MPFR_RNDN);
    for (int u = 0; u < 64; ++u) a = std::nextafter(a, 0.0);
    for (int u = 0; u < 129; ++u, a = std::nextafter(a, kInf)) angles.push_back(a);
  }
  double below = kTwoPi;  // the largest double below 2 pi
  for (int u = 0; u < 64; ++u, below = std::nextafter(below, 0.0)) angles.push_back(below);
  const double tiny[] = {0.0,
                         -0.0,
                         std::ldexp(1.0, -1074),
                         std::numeric_limits<double>::min(),
                         1e-300,
                         1e-20,
                         std::nextafter(std::ldexp(1.0, -27), 0.0),
                         std::ldexp(1.0, -27),
                         std::nextafter(std::ldexp(1.0, -27), 1.0),
                         std::ldexp(1.0, -26),
                         1e-8,
                         std::ldexp(1.0, -20),
                         1e-5,
                         table_angle(1, 4096)};
  angles.insert(angles.end(), std::begin(tiny), std::end(tiny));
  return angles;
}

// Angles whose sine (first three) or cosine (last three) lies within about
// 2^-40 of a unit in the last place of a midpoint between two doubles: no
// double-double evaluation can round them without the slow path.
const double kHardSin[] = {0x1.400369c6e4b8p-20, 0x1.4040cd53b8e14p-20, 0x1.409282da85ea1p-20};
const double kHardCos[] = {0x1.4003332f1abf1p-20, 0x1.40432c2658352p-20, 0x1.40831858d4642p-20};

// Every angle of every table for n up to 4096 (about 8.4 million), split into
// shards that ctest runs side by side: n = shard, shard + kShards, ...
constexpr int kShards = 8;

class ExpTableAngles : public testing::TestWithParam<int> {};

TEST_P(ExpTableAngles, AreCorrectlyRounded) {
  long mismatches = 0;
  for (int n = 1 + GetParam(); n <= 4096; n += kShards)
    for (int i = 0; i < n; ++i)
      if (!matches_reference(table_angle(i, n), rounded) && ++mismatches == 10) return;
}

INSTANTIATE_TEST_SUITE_P(Shards, ExpTableAngles, testing::Range(0, kShards));

TEST(SinCosRounded, HandPickedAngles) {
  for (const double theta : hand_picked_angles()) {
    matches_reference(theta, rounded);
    matches_reference(-theta, rounded);
  }
}

// The fast path must hand these to the slow path (a plain rounding of its
// double-double would have nothing to stand on). 96 bits cannot round them
// either, so the slow path started there also takes its step up to 192.
TEST(SinCosRounded, HardAnglesTakeTheSlowPath) {
  for (const double theta : kHardSin) {
    double s, c;
    EXPECT_FALSE(tilvar::sin_cos_rounded(theta, &s, &c).sin_fast) << std::hexfloat << theta;
    matches_reference(theta, rounded);
    matches_reference(theta, slow_only);
  }
  for (const double theta : kHardCos) {
    double s, c;
    EXPECT_FALSE(tilvar::sin_cos_rounded(theta, &s, &c).cos_fast) << std::hexfloat << theta;
    matches_reference(theta, rounded);
    matches_reference(theta, slow_only);
  }
}

// The slow path on its own: it decides only a handful of the sweep's angles,
// so it is checked here on a sweep of its own.
TEST(SinCosRounded, SlowPathAloneIsCorrectlyRounded) {
  long mismatches = 0;
  for (int n = 1; n <= 256 && mismatches < 10; ++n)
    for (int i = 0; i < n; ++i)
      mismatches += matches_reference(table_angle(i, n), slow_only) ? 0 : 1;
  for (const double theta : hand_picked_angles()) matches_reference(theta, slow_only);
}

// The fast path's rounding test assumes a relative error below 2^-90; the
// double-double values must be far inside it, including where the reduced
// argument nearly cancels (next to multiples of pi/2).
TEST(SinCosRounded, FastPathErrorIsFarBelowItsBound) {
  mpfr_numbers n(400);
  double worst = 0.0;
  auto check = [&](double theta) {
    if (theta < 0x1p-27 || theta >= 8.0) return;
    const tilvar::sin_cos_detail::fast_values v = tilvar::sin_cos_detail::fast_sin_cos(theta);
    // |r| = |theta - k pi/2| to 400 bits.
    mpfr_const_pi(n.t(), MPFR_RNDN);
    mpfr_mul_ui(n.t(), n.t(), v.k, MPFR_RNDN);
    mpfr_div_2ui(n.t(), n.t(), 1, MPFR_RNDN);
    mpfr_set_d(n.x(), theta, MPFR_RNDN);
    mpfr_sub(n.x(), n.x(), n.t(), MPFR_RNDN);
    mpfr_abs(n.x(), n.x(), MPFR_RNDN);
    mpfr_sin_cos(n.s(), n.c(), n.x(), MPFR_RNDN);
    for (int w = 0; w < 2; ++w) {
      const tilvar::sin_cos_detail::dd got = w == 0 ? v.sin_abs : v.cos_abs;
      mpfr_ptr want = w == 0 ? n.s() : n.c();
      mpfr_set_d(n.t(), got.hi, MPFR_RNDN);
      mpfr_add_d(n.t(), n.t(), got.lo, MPFR_RNDN);
      mpfr_sub(n.t(), n.t(), want, MPFR_RNDN);
      mpfr_div(n.t(), n.t(), want, MPFR_RNDN);
      worst = std::fmax(worst, std::fabs(mpfr_get_d(n.t(), MPFR_RNDN)));
    }
  };
  for (int m = 1; m <= 512; ++m)
    for (int i = 0; i < m; ++i) check(table_angle(i, m));
  for (const double theta : hand_picked_angles()) check(theta);
  for (const double theta : kHardSin) check(theta);
  for (const double theta : kHardCos) check(theta);
  EXPECT_LT(worst, 0x1p-98) << std::hexfloat << worst;
  EXPECT_GT(worst, 0.0);  // the measure itself works
}

// The digits of pi/2 that the reductions use, against MPFR's pi.
TEST(SinCosRounded, HalfPiDigits) {
  mpfr_numbers n(1200);
  mpfr_const_pi(n.x(), MPFR_RNDN);
  mpfr_div_2ui(n.x(), n.x(), 1, MPFR_RNDN);
  for (int i = 0; i <= tilvar::sin_cos_detail::max_fraction_digits; ++i) {
    const unsigned long digit = mpfr_get_ui(n.x(), MPFR_RNDZ);
    EXPECT_EQ(digit, tilvar::sin_cos_detail::half_pi[i]) << "digit " << i;
    mpfr_sub_ui(n.x(), n.x(), digit, MPFR_RNDN);  // exact: removes the integer part
    mpfr_mul_2ui(n.x(), n.x(), 32, MPFR_RNDN);
  }
}

// exp_table: each row is the repeated rotation by its angle, evaluated here
// independently from MPFR's correctly rounded sine and cosine of the angle:
// the table must hold it bit for bit, not merely values close to
// e^(2 pi i i j/n). n = 19, 40 and 100 are sides whose tables differed
// between maths libraries.
TEST(ExpTable, RowsAreTheRepeatedRotationBitForBit) {
  for (int n : {1, 7, 19, 24, 40, 63, 100}) {
    std::vector<float> table(2 * static_cast<size_t>(n) * n, std::numeric_limits<float>::quiet_NaN());
    tilvar::build_exp_table(n, table.data());
    for (int i = 0; i < n; ++i) {
      const double theta = table_angle(i, n);
      double s, c;
      reference_sin_cos(theta, &s, &c);
      double re = 1.0, im = 0.0;
      for (int j = 0; j < n; ++j) {
        const size_t k = static_cast<size_t>(i) * n + j;
        ASSERT_EQ(table[2 * k], static_cast<float>(re)) << "n " << n << " (" << i << ", " << j << ")";
        ASSERT_EQ(table[2 * k + 1], static_cast<float>(im)) << "n " << n << " (" << i << ", " << j << ")";
        const double r = c * re - s * im;
        im = im * c + re * s;
        re = r;
      }
    }
  }
}

TEST(SinCosRounded, OutsideTheDomainGivesNaN) {
  for (const double theta : {8.0, -8.0, 100.0, kInf, std::numeric_limits<double>::quiet_NaN()}) {
    double s = 0.0, c = 0.0;
    tilvar::sin_cos_rounded(theta, &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << theta;
  }
}

}  // namespace
