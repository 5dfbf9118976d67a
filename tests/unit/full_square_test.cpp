/*
 * Checks the full-square transform pair against a scalar model of its accumulation rule, bit for
 * bit. square_case gives a DCT matrix of side f = 2h - 1 and seeded values in [0, 1). rule_sum
 * computes one output of one pass, and each test applies it twice: down every column of the
 * square, then across every row, and in the reverse order for the inverse. The fixed_size<6>
 * routines must also give the runtime_size(6) bits.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "shared/full_square.hpp"
#include "shared/sizes.hpp"

namespace {

// One output of a pass as the accumulation rule reads: terms in increasing c.
template <class In>
float rule_sum(int f, const double* T, bool transposed, int j, In in) {
  // Non-transposed reads element (j, c) of the column-major matrix, as the forward passes use it;
  // transposed reads (c, j), as the inverse passes do.
  auto t = [&](int c) { return transposed ? T[c + f * j] : T[j + f * c]; };
  // Each product is taken in double and the running sum is rounded to float after every term. Any
  // other order or rounding would change bits that the memcmp checks compare exactly.
  float s = static_cast<float>(static_cast<double>(in(0)) * t(0));
  for (int c = 1; c < f; ++c) s = static_cast<float>(static_cast<double>(in(c)) * t(c) + static_cast<double>(s));
  return s;
}

struct square_case {
  explicit square_case(int h) : f(2 * h - 1), T(tilvar_fixture::dct_matrix(f)), image(f * (f + 3)) {
    // Seeding with h makes each size's values reproducible from run to run.
    std::mt19937 gen(h);
    std::uniform_real_distribution<double> val(0.0, 1.0);
    for (double& x : image) x = val(gen);
  }
  int f;
  std::vector<double> T, image;
};

TEST(FullSquare, ForwardOfDoublesMatchesTheRuleBitForBit) {
  for (int h : {1, 2, 6, 9}) {
    square_case sc(h);
    const int f = sc.f;
    // With stride rows = f + 2 and the origin one row down, the forward pass is checked to use the
    // given stride, not f. For h = 2: f = 3, stride 5.
    const std::size_t rows = f + 2;  // the square sits in a taller image
    std::vector<double> img(rows * f);
    for (std::size_t e = 0; e < img.size(); ++e) img[e] = sc.image[e % sc.image.size()];
    const double* origin = img.data() + 1;
    std::vector<float> inter(f * f), result(f * f);
    tilvar::full_square_forward(tilvar::runtime_size(h), sc.T.data(), origin, rows, inter.data(), result.data());

    std::vector<float> I(f * f), S(f * f);
    for (int p = 0; p < f; ++p)
      for (int j = 0; j < f; ++j)
        I[j + f * p] = rule_sum(f, sc.T.data(), false, j, [&](int c) { return origin[c + rows * p]; });
    for (int r = 0; r < f; ++r)
      for (int j = 0; j < f; ++j)
        S[r + f * j] = rule_sum(f, sc.T.data(), false, j, [&](int c) { return I[r + f * c]; });
    EXPECT_EQ(std::memcmp(S.data(), result.data(), sizeof(float) * f * f), 0) << "h_max " << h;
  }
}

TEST(FullSquare, InverseMatchesTheRuleAndRestoresTheSquare) {
  for (int h : {1, 3, 6, 10}) {
    square_case sc(h);
    const int f = sc.f;
    std::vector<float> X(f * f), inter(f * f);
    for (int n = 0; n < f * f; ++n) X[n] = static_cast<float>(sc.image[n]);
    std::vector<float> Y = X;
    // The forward pass runs in place on Y with stride f; coeffs keeps its output as the model's
    // input.
    tilvar::full_square_forward(tilvar::runtime_size(h), sc.T.data(), Y.data(), f, inter.data(), Y.data());
    const std::vector<float> coeffs = Y;
    tilvar::full_square_inverse(tilvar::runtime_size(h), sc.T.data(), inter.data(), Y.data());

    std::vector<float> I(f * f), S(f * f);
    for (int r = 0; r < f; ++r)
      for (int j = 0; j < f; ++j)
        I[r + f * j] = rule_sum(f, sc.T.data(), true, j, [&](int c) { return coeffs[r + f * c]; });
    for (int p = 0; p < f; ++p)
      for (int j = 0; j < f; ++j)
        S[j + f * p] = rule_sum(f, sc.T.data(), true, j, [&](int c) { return I[c + f * p]; });
    EXPECT_EQ(std::memcmp(S.data(), Y.data(), sizeof(float) * f * f), 0) << "h_max " << h;
    for (int n = 0; n < f * f; ++n) EXPECT_NEAR(Y[n], X[n], 2e-6) << "h_max " << h << " index " << n;
  }
}

TEST(FullSquare, SpecialisedSizeGivesTheSameBits) {
  square_case sc(6);
  const int f = sc.f;
  std::vector<float> a(f * f), b(f * f), ia(f * f), ib(f * f);
  // Shifting by 0.5 gives values of both signs.
  for (int n = 0; n < f * f; ++n) a[n] = b[n] = static_cast<float>(sc.image[n] - 0.5);
  tilvar::full_square_forward(tilvar::fixed_size<6>{}, sc.T.data(), a.data(), f, ia.data(), a.data());
  tilvar::full_square_forward(tilvar::runtime_size(6), sc.T.data(), b.data(), f, ib.data(), b.data());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * f * f), 0);
  tilvar::full_square_inverse(tilvar::fixed_size<6>{}, sc.T.data(), ia.data(), a.data());
  tilvar::full_square_inverse(tilvar::runtime_size(6), sc.T.data(), ib.data(), b.data());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * f * f), 0);
}

}  // namespace
