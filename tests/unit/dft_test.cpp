#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dft/dft2_half.hpp"
#include "dft/fft32.hpp"

namespace {

using cd = std::complex<double>;
using std::size_t;

constexpr double kPi = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// e^(sign 2 pi i m / n), with m reduced first so that large products keep
// full accuracy.
cd root(long m, long n, int sign) {
  const long r = ((m % n) + n) % n;
  const double angle = sign * 2.0 * kPi * static_cast<double>(r) / static_cast<double>(n);
  return {std::cos(angle), std::sin(angle)};
}

cd at(const std::vector<float>& v, size_t k) { return {v[2 * k], v[2 * k + 1]}; }

std::vector<float> uniform(size_t count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(count);
  for (float& x : v) x = dist(gen);
  return v;
}

// The 32-point transform of interleaved complex values, in double.
std::vector<cd> reference32(const std::vector<float>& x) {
  std::vector<cd> y(32);
  for (int k = 0; k < 32; ++k)
    for (int n = 0; n < 32; ++n) y[k] += at(x, n) * root(static_cast<long>(k) * n, 32, -1);
  return y;
}

// U(k1, k2) = sum_{a,b} x(a, b) e^(sign 2 pi i (k1 a + k2 b)/n), k1 = 0..n/2,
// at k1*n + k2, in double.
std::vector<cd> reference2d(const std::vector<float>& x, int n, int sign) {
  std::vector<cd> u(static_cast<size_t>(n / 2 + 1) * n);
  for (int k1 = 0; k1 <= n / 2; ++k1)
    for (int k2 = 0; k2 < n; ++k2) {
      cd s = 0.0;
      for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a)
          s += static_cast<double>(x[a + static_cast<size_t>(n) * b]) *
               root(static_cast<long>(k1) * a + static_cast<long>(k2) * b, n, sign);
      u[static_cast<size_t>(k1) * n + k2] = s;
    }
  return u;
}

std::vector<float> run_fft32(const std::vector<float>& in) {
  std::vector<float> out(64, kNaN);
  tilvar::fft32(in.data(), out.data());
  return out;
}

std::vector<float> run_r2c32(const std::vector<float>& in) {
  std::vector<float> out(1088, kNaN);
  tilvar::r2c32(in.data(), out.data());
  return out;
}

// Bin k of row r in r2c32's transposed layout.
cd bin(const std::vector<float>& out, int k, int r) { return at(out, 32 * k + r); }

// ---------------------------------------------------------------- fft32

// A constant, or an impulse whose bins are c times powers of -i: no result
// needs rounding, so every value is exact.
TEST(Fft32, ConstantsAndImpulsesAtQuarterTurnsAreExact) {
  const float cr = 0.3f, ci = -0.7f;
  // (-i)^q * c for q = 0..3: exchanges and negations only.
  const cd turns[4] = {{cr, ci}, {ci, -cr}, {-cr, -ci}, {-ci, cr}};
  for (const int impulse : {-1, 0, 8, 16, 24}) {  // -1: c at every n
    std::vector<float> in(64, 0.0f);
    for (int n = 0; n < 32; ++n)
      if (impulse < 0 || n == impulse) in[2 * n] = cr, in[2 * n + 1] = ci;
    const std::vector<float> out = run_fft32(in);
    for (int k = 0; k < 32; ++k) {
      const cd want = impulse >= 0 ? turns[(impulse / 8 * k) % 4]
                      : k == 0     ? cd(32.0f * cr, 32.0f * ci)
                                   : cd(0.0, 0.0);
      EXPECT_EQ(at(out, k), want) << "impulse " << impulse << " bin " << k;
    }
  }
}

// Every input position meets its own chain of twiddles; a wrong constant,
// sign or exchange anywhere puts some bin far outside one or two roundings.
TEST(Fft32, ImpulsesFollowTheForwardSignConvention) {
  for (int m = 0; m < 32; ++m) {
    std::vector<float> in(64, 0.0f);
    in[2 * m] = 1.0f;
    const std::vector<float> out = run_fft32(in);
    for (int k = 0; k < 32; ++k) {
      const cd want = root(static_cast<long>(k) * m, 32, -1);
      EXPECT_NEAR(out[2 * k], want.real(), 1e-7) << "impulse " << m << " bin " << k;
      EXPECT_NEAR(out[2 * k + 1], want.imag(), 1e-7) << "impulse " << m << " bin " << k;
    }
  }
  std::vector<float> in(64, 0.0f);
  in[2] = 1.0f;
  const cd x8 = at(run_fft32(in), 8);
  EXPECT_NEAR(x8.real(), 0.0, 1e-7);
  EXPECT_NEAR(x8.imag(), -1.0, 1e-7);
}

TEST(Fft32, RandomInputsMatchTheDoubleTransform) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const std::vector<float> in = uniform(64, seed);
    const std::vector<float> out = run_fft32(in);
    const std::vector<cd> want = reference32(in);
    for (int k = 0; k < 32; ++k) {
      EXPECT_NEAR(out[2 * k], want[k].real(), 1e-5) << "seed " << seed << " bin " << k;
      EXPECT_NEAR(out[2 * k + 1], want[k].imag(), 1e-5) << "seed " << seed << " bin " << k;
    }
  }
}

TEST(Fft32, InPlaceEqualsOutOfPlaceBitForBit) {
  const std::vector<float> in = uniform(64, 7);
  const std::vector<float> separate = run_fft32(in);
  std::vector<float> inplace = in;
  tilvar::fft32(inplace.data(), inplace.data());
  EXPECT_EQ(std::memcmp(inplace.data(), separate.data(), 64 * sizeof(float)), 0);
}

// cos(pi/16), sin(pi/16): the constants of W32^1.
constexpr double kCos1 = 0.9807852804032304, kSin1 = 0.19509032201612828;

// v at n = 1: X_1 is v W32^1, each part a single product, formed from the
// widened sample and the double constant and rounded once. A constant
// rounded to float first gives other bits for this v.
TEST(Fft32, TwiddleProductsAreFormedInDouble) {
  const float v = 6.7371f;
  const float re = static_cast<float>(static_cast<double>(v) * kCos1);
  const float im = -static_cast<float>(static_cast<double>(v) * kSin1);
  ASSERT_NE(re, v * static_cast<float>(kCos1));
  ASSERT_NE(im, -(v * static_cast<float>(kSin1)));
  std::vector<float> in(64, 0.0f);
  in[2] = v;
  const std::vector<float> out = run_fft32(in);
  EXPECT_EQ(out[2], re);
  EXPECT_EQ(out[3], im);
}

// ---------------------------------------------------------------- r2c32

TEST(R2c32, ConstantRowsGiveExactBinZeroAndExactZeros) {
  std::vector<float> in(1024);
  for (int r = 0; r < 32; ++r)
    for (int n = 0; n < 32; ++n) in[32 * r + n] = 0.125f * static_cast<float>(r - 16) + 0.01f;
  const std::vector<float> out = run_r2c32(in);
  for (int r = 0; r < 32; ++r) {
    const float c = in[32 * r];
    EXPECT_EQ(bin(out, 0, r), cd(32.0f * c, 0.0)) << "row " << r;
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(bin(out, k, r), cd(0.0, 0.0)) << "row " << r << " bin " << k;
  }
}

// Row r holds an impulse at n = r, so each row runs a different twiddle chain
// and lands in a different place of the transposed output.
TEST(R2c32, ImpulseRowsFollowTheForwardSignConvention) {
  std::vector<float> in(1024, 0.0f);
  for (int r = 0; r < 32; ++r) in[32 * r + r] = 1.0f;
  const std::vector<float> out = run_r2c32(in);
  for (int r = 0; r < 32; ++r)
    for (int k = 0; k <= 16; ++k) {
      const cd want = root(static_cast<long>(k) * r, 32, -1);
      EXPECT_NEAR(bin(out, k, r).real(), want.real(), 1e-7) << "row " << r << " bin " << k;
      EXPECT_NEAR(bin(out, k, r).imag(), want.imag(), 1e-7) << "row " << r << " bin " << k;
    }
}

TEST(R2c32, RandomRowsMatchFft32AndTheDoubleTransform) {
  const std::vector<float> in = uniform(1024, 11);
  const std::vector<float> out = run_r2c32(in);
  for (int r = 0; r < 32; ++r) {
    std::vector<float> row(64, 0.0f);
    for (int n = 0; n < 32; ++n) row[2 * n] = in[32 * r + n];
    const std::vector<float> full = run_fft32(row);
    const std::vector<cd> want = reference32(row);
    for (int k = 0; k <= 16; ++k) {
      EXPECT_NEAR(bin(out, k, r).real(), full[2 * k], 2e-6) << "row " << r << " bin " << k;
      EXPECT_NEAR(bin(out, k, r).imag(), full[2 * k + 1], 2e-6) << "row " << r << " bin " << k;
      EXPECT_NEAR(bin(out, k, r).real(), want[k].real(), 1e-5) << "row " << r << " bin " << k;
      EXPECT_NEAR(bin(out, k, r).imag(), want[k].imag(), 1e-5) << "row " << r << " bin " << k;
    }
  }
}

// Bins 0 and 16 of a real row are real; their imaginary parts are stored as
// +0, never -0, whatever the row.
TEST(R2c32, ImaginaryPartsOfBinsZeroAndSixteenArePositiveZero) {
  std::vector<float> in = uniform(1024, 3);
  for (int n = 0; n < 32; ++n) in[n] = -0.0f;         // a row of -0
  for (int n = 0; n < 32; ++n) in[32 + n] = -1.5f;    // a negative constant row
  const std::vector<float> out = run_r2c32(in);
  for (int r = 0; r < 32; ++r)
    for (int k : {0, 16}) {
      const float im = out[2 * (32 * k + r) + 1];
      EXPECT_EQ(im, 0.0f) << "row " << r << " bin " << k;
      EXPECT_FALSE(std::signbit(im)) << "row " << r << " bin " << k;
    }
}

// x_1 = a, x_9 = b: bin 1 is (a - i b) W32^1, each part one rotation
// evaluated in double and rounded once; rounding its products first gives
// other bits for these samples.
TEST(R2c32, RotationsAreRoundedOnce) {
  const float a = 0.309f, b = 0.7237f;
  const double ad = a, bd = b;
  const float re = static_cast<float>(ad * kCos1 - bd * kSin1);
  const float im = -static_cast<float>(ad * kSin1 + bd * kCos1);
  ASSERT_NE(re, static_cast<float>(ad * kCos1) - static_cast<float>(bd * kSin1));
  ASSERT_NE(im, -(static_cast<float>(ad * kSin1) + static_cast<float>(bd * kCos1)));
  std::vector<float> in(1024, 0.0f);
  in[1] = a;
  in[9] = b;
  const std::vector<float> out = run_r2c32(in);
  EXPECT_EQ(out[2 * 32], re);
  EXPECT_EQ(out[2 * 32 + 1], im);
}

// ---------------------------------------------------------------- dft2_half

// One way of computing the half spectrum: the service (which picks its path
// by n) or the table evaluation called directly.
struct Path {
  int n;
  bool force_table;
};

std::ostream& operator<<(std::ostream& os, Path p) {
  return os << "n " << p.n << (p.force_table ? " (table forced)" : "");
}

// Runs one path on exactly sized buffers (so that a sanitizer sees any
// overrun) and returns dft_out, which starts as NaN everywhere. A corner
// below n tells the path that the block is zero outside it.
std::vector<float> half_spectrum(Path p, const std::vector<float>& block, int corner = 0) {
  if (corner == 0) corner = p.n;
  const size_t n = static_cast<size_t>(p.n);
  std::vector<float> half(2 * n * (n / 2 + 1), kNaN), out(2 * (n / 2 + 1) * n, kNaN);
  std::vector<float> table;
  if (p.force_table || p.n != 32) {
    table.resize(2 * n * n);
    tilvar::build_exp_table(p.n, table.data());
  }
  if (p.force_table)
    tilvar::dft2_half_table(block.data(), half.data(), out.data(), p.n, table.data(), corner);
  else
    tilvar::dft2_half(block.data(), half.data(), out.data(), p.n,
                      table.empty() ? nullptr : table.data(), corner);
  return out;
}

// e^(-...) on the unrolled path, e^(+...) on the table path.
int sign_of(Path p) { return p.n == 32 && !p.force_table ? -1 : 1; }

const Path kPaths[] = {{32, false}, {32, true}, {1, false}, {2, false},  {5, false},
                       {17, false}, {24, false}, {33, false}, {40, false}};

std::vector<float> impulse_block(int n, int a, int b) {
  std::vector<float> x(static_cast<size_t>(n) * n, 0.0f);
  x[a + static_cast<size_t>(n) * b] = 1.0f;
  return x;
}

// A basis-image-like block: nonzero only in the top-left corner.
std::vector<float> corner_block(int n, int corner, unsigned seed) {
  const std::vector<float> r = uniform(static_cast<size_t>(corner) * corner, seed);
  std::vector<float> x(static_cast<size_t>(n) * n, 0.0f);
  for (int b = 0; b < corner; ++b)
    for (int a = 0; a < corner; ++a) x[a + static_cast<size_t>(n) * b] = r[a + corner * b];
  return x;
}

TEST(Dft2Half, ImpulseAtTheOriginGivesOneEverywhere) {
  for (const Path p : kPaths) {
    const std::vector<float> out = half_spectrum(p, impulse_block(p.n, 0, 0));
    for (size_t k = 0; k < out.size() / 2; ++k) EXPECT_EQ(at(out, k), cd(1.0, 0.0)) << p << " at " << k;
  }
}

// x(1, 0) = 1: U(k1, k2) = e^(-+2 pi i k1/n), which fixes each path's sign and
// shows that k1 runs along the contiguous index.
TEST(Dft2Half, ImpulseAtOneFixesTheSignOfEachPath) {
  for (const Path p : kPaths) {
    if (p.n < 2) continue;
    const std::vector<float> out = half_spectrum(p, impulse_block(p.n, 1, 0));
    for (int k1 = 0; k1 <= p.n / 2; ++k1)
      for (int k2 = 0; k2 < p.n; ++k2) {
        const cd want = root(k1, p.n, sign_of(p));
        const cd got = at(out, static_cast<size_t>(k1) * p.n + k2);
        EXPECT_NEAR(got.real(), want.real(), 1e-7) << p << " k1 " << k1 << " k2 " << k2;
        EXPECT_NEAR(got.imag(), want.imag(), 1e-7) << p << " k1 " << k1 << " k2 " << k2;
      }
  }
}

// Every path, odd sides included, keeps k1 = 0..n/2 and overwrites all of
// dft_out (it starts as NaN). The bound scales with the size of the sums.
TEST(Dft2Half, CornerBlocksMatchTheDoubleTransform) {
  for (const Path p : kPaths) {
    const std::vector<float> block = corner_block(p.n, p.n / 2 + 1, 5);
    const std::vector<float> out = half_spectrum(p, block);
    const std::vector<cd> want = reference2d(block, p.n, sign_of(p));
    ASSERT_EQ(out.size(), 2 * want.size());
    const double tol = 3e-7 * p.n;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_NEAR(out[2 * k], want[k].real(), tol) << p << " at " << k;
      EXPECT_NEAR(out[2 * k + 1], want[k].imag(), tol) << p << " at " << k;
    }
  }
}

// Skipping the zero rows and terms outside the corner (and, on the unrolled
// path with a corner of at most 16, the first stages' sums with zeros)
// changes no value (a zero may change its sign, which == does not see): every
// output, hence every re^2 + im^2, is the same. The blocks hold values of both signs, so
// some partial sums cancel to zero on the way.
TEST(Dft2Half, ZeroCornerSkipsChangeNoValue) {
  for (const Path p : kPaths) {
    for (const int corner : {1, 2, p.n / 2, p.n / 2 + 1, p.n - 1}) {
      if (corner < 1 || corner >= p.n) continue;
      std::vector<float> block = corner_block(p.n, corner, 17);
      block[0] = 0.0f;  // a zero inside the corner as well
      const std::vector<float> full = half_spectrum(p, block);
      const std::vector<float> skipped = half_spectrum(p, block, corner);
      ASSERT_EQ(full.size(), skipped.size());
      for (size_t k = 0; k < full.size(); ++k)
        ASSERT_EQ(full[k], skipped[k]) << p << " corner " << corner << " at " << k;
    }
  }
}

// The service never runs the table at n = 32, but the two evaluations of the
// same block must be conjugates, with the same squared magnitudes.
TEST(Dft2Half, TableAtThirtyTwoIsTheConjugateOfTheUnrolledPath) {
  const std::vector<float> block = corner_block(32, 17, 9);
  const std::vector<float> fast = half_spectrum({32, false}, block);
  const std::vector<float> table = half_spectrum({32, true}, block);
  for (size_t k = 0; k < fast.size() / 2; ++k) {
    EXPECT_NEAR(table[2 * k], fast[2 * k], 2e-5) << k;
    EXPECT_NEAR(table[2 * k + 1], -fast[2 * k + 1], 2e-5) << k;
    const double p_fast = std::norm(at(fast, k)), p_table = std::norm(at(table, k));
    EXPECT_NEAR(p_table, p_fast, 2e-5 * (1.0 + p_fast)) << k;
  }
}

TEST(Dft2Half, ConstantBlocks) {
  const float c = 0.3f;
  // The unrolled path adds equal values only: exact.
  {
    const std::vector<float> out = half_spectrum({32, false}, std::vector<float>(1024, c));
    EXPECT_EQ(at(out, 0), cd(1024.0f * c, 0.0));
    for (size_t k = 1; k < out.size() / 2; ++k) EXPECT_EQ(at(out, k), cd(0.0, 0.0)) << k;
  }
  for (int n : {1, 7, 24, 40}) {
    const std::vector<float> out =
        half_spectrum({n, false}, std::vector<float>(static_cast<size_t>(n) * n, c));
    EXPECT_NEAR(out[0], n * n * c, 2e-6 * n * n) << n;
    EXPECT_EQ(out[1], 0.0f) << n;
    for (size_t k = 1; k < out.size() / 2; ++k) EXPECT_LT(std::abs(at(out, k)), 2e-5 * n) << n << " at " << k;
  }
  const std::vector<float> one = half_spectrum({1, false}, {-0.8125f});
  EXPECT_EQ(at(one, 0), cd(-0.8125, 0.0));
}

// The table evaluation written plainly, one output at a time, each sum in
// its own loop: first term initialises, float products, float sums in
// increasing index.
std::vector<float> plain_table_sums(const std::vector<float>& x, int n, const std::vector<float>& table) {
  const size_t side = static_cast<size_t>(n), bins = side / 2 + 1;
  const auto e = [&](size_t i, size_t j) { return at(table, i * side + j); };
  std::vector<std::complex<float>> v(side * bins);
  for (size_t b = 0; b < side; ++b)
    for (size_t k1 = 0; k1 < bins; ++k1) {
      float re = x[side * b] * static_cast<float>(e(k1, 0).real());
      float im = x[side * b] * static_cast<float>(e(k1, 0).imag());
      for (size_t a = 1; a < side; ++a) {
        re = re + x[a + side * b] * static_cast<float>(e(k1, a).real());
        im = im + x[a + side * b] * static_cast<float>(e(k1, a).imag());
      }
      v[b * bins + k1] = {re, im};
    }
  std::vector<float> u(2 * bins * side);
  for (size_t k1 = 0; k1 < bins; ++k1)
    for (size_t k2 = 0; k2 < side; ++k2) {
      float re = 0.0f, im = 0.0f;
      for (size_t b = 0; b < side; ++b) {
        const float er = static_cast<float>(e(k2, b).real()), ei = static_cast<float>(e(k2, b).imag());
        const std::complex<float> vb = v[b * bins + k1];
        const float tr = er * vb.real() - ei * vb.imag(), ti = ei * vb.real() + er * vb.imag();
        re = b == 0 ? tr : re + tr;
        im = b == 0 ? ti : im + ti;
      }
      u[2 * (k1 * side + k2)] = re;
      u[2 * (k1 * side + k2) + 1] = im;
    }
  return u;
}

TEST(Dft2Half, TablePathIsThePlainSumsBitForBit) {
  for (const int n : {5, 24, 32}) {
    const std::vector<float> block = corner_block(n, n / 2 + 1, 13);
    std::vector<float> table(2 * static_cast<size_t>(n) * n);
    tilvar::build_exp_table(n, table.data());
    const std::vector<float> want = plain_table_sums(block, n, table);
    const std::vector<float> got = half_spectrum({n, true}, block);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << "n " << n;
  }
}

// ---------------------------------------------------------------- exp_table

TEST(ExpTable, EntriesArePositiveExponentials) {
  const int n = 40;
  std::vector<float> table(2 * n * n);
  tilvar::build_exp_table(n, table.data());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const cd want = root(static_cast<long>(i) * j, n, +1);
      const cd got = at(table, static_cast<size_t>(i) * n + j);
      EXPECT_NEAR(got.real(), want.real(), 1e-7) << "(" << i << ", " << j << ")";
      EXPECT_NEAR(got.imag(), want.imag(), 1e-7) << "(" << i << ", " << j << ")";
    }
  // Row 0 and column 0 are the starting value itself.
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(at(table, k), cd(1.0, 0.0));
    EXPECT_EQ(at(table, static_cast<size_t>(k) * n), cd(1.0, 0.0));
  }
}

}  // namespace
