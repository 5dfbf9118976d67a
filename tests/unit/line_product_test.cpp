#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "shared/line_product.hpp"

namespace {

// Each output as one sequential sum under the accumulation rule; volatile
// keeps the compiler from vectorising or reordering it.
template <class In>
float rule_sum(const double* T, int n, bool transposed, int e, const In* in) {
  volatile float s = static_cast<float>(static_cast<double>(in[0]) * (transposed ? T[n * e] : T[e]));
  for (int c = 1; c < n; ++c)
    s = static_cast<float>(static_cast<double>(in[c]) * (transposed ? T[c + n * e] : T[e + n * c]) +
                           static_cast<double>(s));
  return s;
}

float combination_sum(const double* T, int n, bool transposed, int j, int r, const float* in) {
  volatile float s = static_cast<float>(static_cast<double>(in[r]) * (transposed ? T[n * j] : T[j]));
  for (int c = 1; c < n; ++c)
    s = static_cast<float>(static_cast<double>(in[r + n * c]) * (transposed ? T[c + n * j] : T[j + n * c]) +
                           static_cast<double>(s));
  return s;
}

template <class In>
void expect_products_follow_the_rule(int n) {
  const std::vector<double> T = tilvar_fixture::dct_matrix(n);
  std::mt19937 gen(n);
  std::uniform_real_distribution<double> val(-2.0, 2.0);
  std::vector<In> in(n);
  std::vector<float> block(n * n), out(n);
  for (int trial = 0; trial < 4; ++trial) {
    for (In& x : in) x = static_cast<In>(val(gen));
    for (float& x : block) x = static_cast<float>(val(gen));
    for (bool transposed : {false, true}) {
      if (transposed)
        tilvar::line_product<true>(T.data(), n, in.data(), out.data());
      else
        tilvar::line_product<false>(T.data(), n, in.data(), out.data());
      for (int e = 0; e < n; ++e) {
        const float expected = rule_sum(T.data(), n, transposed, e, in.data());
        ASSERT_EQ(std::memcmp(&expected, &out[e], sizeof(float)), 0)
            << "length " << n << (transposed ? " transposed" : "") << " output " << e;
      }
    }
  }
}

void expect_combinations_follow_the_rule(int n) {
  const std::vector<double> T = tilvar_fixture::dct_matrix(n);
  std::mt19937 gen(n + 100);
  std::uniform_real_distribution<float> val(-2.0f, 2.0f);
  std::vector<float> block(n * n), out(n);
  for (float& x : block) x = val(gen);
  for (bool transposed : {false, true}) {
    for (int j = 0; j < n; ++j) {
      if (transposed)
        tilvar::row_combination<true>(T.data(), n, j, block.data(), out.data());
      else
        tilvar::row_combination<false>(T.data(), n, j, block.data(), out.data());
      for (int r = 0; r < n; ++r) {
        const float expected = combination_sum(T.data(), n, transposed, j, r, block.data());
        ASSERT_EQ(std::memcmp(&expected, &out[r], sizeof(float)), 0)
            << "side " << n << (transposed ? " transposed" : "") << " row " << j << "," << r;
      }
    }
  }
}

// The products of every length up to the largest support side against the
// rule computed one term at a time. Vectorised code that reorders, fuses or
// skips a rounding fails here. (The batched kernels of the specialised
// routines have their own test.)
TEST(LineProduct, EveryLengthFollowsTheAccumulationRule) {
  for (int n = 1; n <= 37; ++n) {
    expect_products_follow_the_rule<float>(n);
    expect_products_follow_the_rule<double>(n);
    expect_combinations_follow_the_rule(n);
  }
}

// The run-time kernel where the compiler knows the length, as it does after
// inlining or cloning a call with a constant. GCC 12's straight-line
// vectoriser (on at -O2) then drops the rounding of the partial sum to single
// precision: it reuses the double it converted from instead of the float it
// stored. The build turns that vectoriser off (-fno-tree-slp-vectorize); this
// test fails without it.
template <int N>
__attribute__((noinline)) void product_of_constant_length(const double* T, const float* in,
                                                          float* out) {
  tilvar::line_product<false>(T, N, in, out);
}

template <int N>
int products_with_a_skipped_rounding(std::mt19937& gen, int trials) {
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  int differ = 0;
  for (int trial = 0; trial < trials; ++trial) {
    std::vector<double> T(N * N);
    for (double& t : T) t = val(gen);
    std::vector<float> in(N), out(N);
    for (float& x : in) x = static_cast<float>(val(gen));
    product_of_constant_length<N>(T.data(), in.data(), out.data());
    for (int e = 0; e < N; ++e) {
      const float expected = rule_sum(T.data(), N, false, e, in.data());
      EXPECT_EQ(std::memcmp(&expected, &out[e], sizeof(float)), 0)
          << "length " << N << " trial " << trial << " output " << e;
      // The alternative the fault computes: the partial sums kept in double.
      double unrounded = static_cast<double>(in[0]) * T[e];
      for (int c = 1; c < N; ++c) unrounded = static_cast<double>(in[c]) * T[e + N * c] + unrounded;
      differ += static_cast<float>(unrounded) != expected;
    }
  }
  return differ;
}

TEST(LineProduct, ConstantLengthKeepsEveryRounding) {
  std::mt19937 gen(11);
  // The inputs tell the rule from the fault: many outputs differ between them.
  EXPECT_GT(products_with_a_skipped_rounding<2>(gen, 200), 10);
  EXPECT_GT(products_with_a_skipped_rounding<3>(gen, 200), 10);
  EXPECT_GT(products_with_a_skipped_rounding<8>(gen, 50), 10);
}

}  // namespace
