/*
 * Unit tests pin down the scalar numeric rules in tilvar. They cover rounding by adding one half
 * and truncating, the int32 range check that guards it, flag and zero tests, single-precision
 * accumulation with double products, clipping to [0, 1] and the coverage-skip comparison under
 * signed and unsigned module rules. Each test checks a table of worked inputs against exact
 * expected outputs.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "shared/numerics.hpp"
#include "shared/rules.hpp"

namespace {

using tilvar::round_scalar;
using tilvar::rounds_to_int32;

// Adding 0.5 and truncating toward zero rounds negative halves up: -1.5 becomes -1.0 and gives -1,
// -2.6 becomes -2.1 and gives -2, and -2147483648 becomes -2147483647.5, so it yields -2147483647,
// not the int32 minimum.
TEST(RoundScalar, AddsOneHalfAndTruncatesTowardZero) {
  struct Case { double in; std::int32_t out; };
  const Case cases[] = {
      {0.0, 0},   {0.49, 0},  {0.5, 1},    {2.5, 3},   {2.4999999, 2},
      {-0.5, 0},  {-0.7, 0},  {-1.49, 0},  {-1.5, -1}, {-2.0, -1},  {-2.6, -2},
      {2147483647.0, 2147483647}, {-2147483648.0, -2147483647},
  };
  for (const Case& c : cases) {
    // ASSERT stops the loop before round_scalar is handed a value the range check rejects.
    ASSERT_TRUE(rounds_to_int32(c.in)) << c.in;
    EXPECT_EQ(round_scalar(c.in), c.out) << c.in;
  }
}

TEST(RoundScalar, KnowsWhichValuesFitThirtyTwoBits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 2147483647.5 plus one half is 2^31, and -2147483649.5 plus one half is -2147483649, so both
  // leave int32 after truncation; NaN and the infinities are rejected too.
  for (double d : {nan, inf, -inf, 2147483647.5, 1e10, -2147483649.5, -1e10})
    EXPECT_FALSE(rounds_to_int32(d)) << d;
  EXPECT_TRUE(rounds_to_int32(-2147483648.4));  // -2147483647.9 truncates to -2147483647
  EXPECT_TRUE(rounds_to_int32(2147483647.4));
}

TEST(FlagRule, NonzeroAndNaNAreSet) {
  EXPECT_TRUE(tilvar::flag_set(1.0));
  EXPECT_TRUE(tilvar::flag_set(-1e-300));
  EXPECT_TRUE(tilvar::flag_set(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(tilvar::flag_set(0.0));
  // The expected results are those of comparing with != 0.0: NaN compares unequal to zero, and
  // -0.0 compares equal.
  EXPECT_FALSE(tilvar::flag_set(-0.0));
}

TEST(ZeroTest, OnlySignedZerosAreZero) {
  EXPECT_TRUE(tilvar::is_zero(0.0f));
  EXPECT_TRUE(tilvar::is_zero(-0.0f));
  EXPECT_FALSE(tilvar::is_zero(std::numeric_limits<float>::quiet_NaN()));
  // The smallest float denormal is not zero, so the check is exact rather than a tolerance.
  EXPECT_FALSE(tilvar::is_zero(std::numeric_limits<float>::denorm_min()));
}

TEST(AccumulationRule, RoundsToSingleAfterEveryTerm) {
  // 1 + 2^-30 is not a float: a double running sum would keep the small
  // terms, the rule drops each of them.
  const double tiny = std::ldexp(1.0, -30);
  float s = tilvar::accumulate_first(1.0f, 1.0);
  for (int n = 0; n < 1000; ++n) s = tilvar::accumulate(s, 1.0f, tiny);
  EXPECT_EQ(s, 1.0f);
  // The product is formed in double from the unrounded matrix element:
  // (2^24 - 1) * (1 + 2^-24) rounds up to 2^24, while the element rounded to
  // single precision first (to 1) would leave 2^24 - 1.
  const double b = 1.0 + std::ldexp(1.0, -24);
  EXPECT_EQ(tilvar::accumulate_first(16777215.0f, b), 16777216.0f);
  EXPECT_EQ(16777215.0f * static_cast<float>(b), 16777215.0f);
  // The first term keeps the sign of a negative zero product.
  EXPECT_TRUE(std::signbit(tilvar::accumulate_first(-0.0f, 0.5)));
}

// NaN maps to 0 and each infinity to its nearer bound; EXPECT_EQ treats -0.0 and 0.0 as equal, so
// the sign of zero is not checked here.
TEST(ClipUnit, KeepsTheOpenIntervalOnly) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { float in, out; };
  const Case cases[] = {{0.25f, 0.25f}, {1.0f, 1.0f}, {7.0f, 1.0f}, {inf, 1.0f},
                        {0.0f, 0.0f},   {-0.0f, 0.0f}, {-3.0f, 0.0f}, {-inf, 0.0f}, {nan, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(tilvar::clip_unit(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// A count skips when it exceeds the limit; with unsigned_coverage the limit compares as unsigned,
// so -1 and -2^31 become large values the 16-bit count never exceeds.
TEST(CoverageSkip, SignedAndUnsignedLimits) {
  // Value-initialised rules leave unsigned_coverage false, which gives the signed comparison.
  tilvar::module_rules signed_rule{};
  tilvar::module_rules unsigned_rule{};
  unsigned_rule.unsigned_coverage = true;
  struct Case { std::int32_t limit; std::uint16_t count; bool skip_signed, skip_unsigned; };
  const Case cases[] = {
      {0, 0, false, false},           // equality is processed
      {0, 1, true, true},
      {-1, 0, true, false},           // -1 is the largest unsigned limit
      {-2147483647 - 1, 65535, true, false},
      {65534, 65535, true, true},
      {65535, 65535, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tilvar::coverage_skip(c.limit, c.count, signed_rule), c.skip_signed) << c.limit;
    EXPECT_EQ(tilvar::coverage_skip(c.limit, c.count, unsigned_rule), c.skip_unsigned) << c.limit;
  }
}

}  // namespace
