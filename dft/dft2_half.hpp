// Half spectrum of an n x n real block for the noise-level computation.
//
// dft_in: n*n floats, element (a, b) at a + n*b.
// dft_half: n*(n/2 + 1) complex floats of intermediate results.
// dft_out: (n/2 + 1)*n complex floats; U(k1, k2) at complex index k1*n + k2,
//   k1 the frequency along a (k1 = 0..n/2), k2 the frequency along b.
// All three are regions of the caller's scratch block; nothing here allocates.
//
// n = 32 runs the unrolled kernels with e^(-i...); every other n evaluates the
// sums directly with a table of e^(+i...). For a real block the two results
// are conjugate, and the callers only use re^2 + im^2.
//
// A caller whose block is zero outside its top-left corner x corner cells
// (a basis image on a zero-padded grid) says so, and the work on the zero
// rows and terms is skipped. Every result is then the same value as without
// the corner, except that a zero may have the other sign: adding or
// subtracting a zero leaves every nonzero value as it is, and the products of
// the zero cells are zeros (the table holds finite values only).
#pragma once

#include <cstddef>

#include "dft/fft32.hpp"
#include "dft/sin_cos.hpp"

namespace tilvar {

// corner: the block is zero outside its top-left corner x corner cells. Rows
// b >= corner are not transformed, and when the corner fits in 16 the upper
// halves of the rows and of the bins' columns are known zeros.
inline void fft2_half32(const float* dft_in, float* dft_half, float* dft_out, int corner = 32) {
  if (corner <= 16) {
    r2c32_rows<true>(dft_in, dft_half, corner);
    for (int k1 = 0; k1 <= 16; ++k1) fft32_lower_half(dft_half + 64 * k1, dft_out + 64 * k1);
  } else {
    r2c32_rows<false>(dft_in, dft_half, corner);
    for (int k1 = 0; k1 <= 16; ++k1) fft32(dft_half + 64 * k1, dft_out + 64 * k1);
  }
}

namespace dft_detail {

constexpr double two_pi = 6.283185307179586;

}  // namespace dft_detail

// Fills exp_table (2*n*n floats) with entry (i, j) = e^(+2 pi i * i*j/n) at
// complex index i*n + j. Each row is a repeated rotation by its angle in
// double, so it carries that recurrence's rounding: entry (i, j) need not
// equal entry (j, i) bit for bit, and the transforms depend on exactly this
// construction. The rotation's sine and cosine are the correctly rounded
// values of the double angle, not the maths library's, whose last bit
// differs between platforms.
inline void build_exp_table(int n, float* exp_table) {
  const double inv = 1.0 / static_cast<double>(n);
  for (int i = 0; i < n; ++i) {
    const double theta = (static_cast<double>(i) * dft_detail::two_pi) * inv;
    double s, c;
    sin_cos_rounded(theta, &s, &c);
    float* row = exp_table + 2 * static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
    double re = 1.0, im = 0.0;
    for (int j = 0; j < n; ++j) {
      row[2 * j] = static_cast<float>(re);
      row[2 * j + 1] = static_cast<float>(im);
      const double next_re = c * re - s * im;
      im = im * c + re * s;
      re = next_re;
    }
  }
}

// The direct evaluation with build_exp_table's table E, any n >= 1:
//   V(b, k1) = sum_a x(a, b) E(k1, a)      at complex index b*(n/2 + 1) + k1 of dft_half,
//   U(k1, k2) = sum_b E(k2, b) V(b, k1)    at complex index k1*n + k2 of dft_out.
// Every sum is a float sum in increasing index whose first term initialises
// it; every product is a float product. Each pass runs its terms in the outer
// loop and its independent outputs in the inner one, which keeps every
// output's own order and lets the outputs proceed side by side.
// With a corner c < n only the terms a, b < c are summed and V is formed for
// b < c only (see the top of the file).
inline void dft2_half_table(const float* dft_in, float* dft_half, float* dft_out, int n,
                            const float* exp_table, int corner) {
  const std::size_t side = static_cast<std::size_t>(n);
  const std::size_t bins = side / 2 + 1;
  const std::size_t row = 2 * side;  // floats per table row
  const std::size_t used = static_cast<std::size_t>(corner);

  for (std::size_t b = 0; b < used; ++b) {
    const float* x = dft_in + side * b;
    float* v = dft_half + 2 * bins * b;
    const float x0 = x[0];
    for (std::size_t k1 = 0; k1 < bins; ++k1) {
      const float* e = exp_table + row * k1;
      v[2 * k1] = x0 * e[0];
      v[2 * k1 + 1] = x0 * e[1];
    }
    for (std::size_t a = 1; a < used; ++a) {
      const float xa = x[a];
      const float* e = exp_table + 2 * a;
      for (std::size_t k1 = 0; k1 < bins; ++k1) {
        v[2 * k1] = v[2 * k1] + xa * e[row * k1];
        v[2 * k1 + 1] = v[2 * k1 + 1] + xa * e[row * k1 + 1];
      }
    }
  }

  for (std::size_t k1 = 0; k1 < bins; ++k1) {
    float* u = dft_out + row * k1;
    const float* v0 = dft_half + 2 * k1;
    for (std::size_t k2 = 0; k2 < side; ++k2) {
      const float* e = exp_table + row * k2;
      u[2 * k2] = e[0] * v0[0] - e[1] * v0[1];
      u[2 * k2 + 1] = e[1] * v0[0] + e[0] * v0[1];
    }
    for (std::size_t b = 1; b < used; ++b) {
      const float* v = dft_half + 2 * (bins * b + k1);
      const float vr = v[0], vi = v[1];
      const float* e = exp_table + 2 * b;
      for (std::size_t k2 = 0; k2 < side; ++k2) {
        const float er = e[row * k2], ei = e[row * k2 + 1];
        u[2 * k2] = u[2 * k2] + (er * vr - ei * vi);
        u[2 * k2 + 1] = u[2 * k2 + 1] + (ei * vr + er * vi);
      }
    }
  }
}

inline void dft2_half_table(const float* dft_in, float* dft_half, float* dft_out, int n,
                            const float* exp_table) {
  dft2_half_table(dft_in, dft_half, dft_out, n, exp_table, n);
}

// The service the coloured-noise modules call: the unrolled kernels for
// n = 32 (exp_table unused, may be null), the table for every other n.
// dft_in is zero outside its top-left corner x corner cells, 1 <= corner <= n.
inline void dft2_half(const float* dft_in, float* dft_half, float* dft_out, int n,
                      const float* exp_table, int corner) {
  if (n == 32)
    fft2_half32(dft_in, dft_half, dft_out, corner);
  else
    dft2_half_table(dft_in, dft_half, dft_out, n, exp_table, corner);
}

inline void dft2_half(const float* dft_in, float* dft_half, float* dft_out, int n,
                      const float* exp_table) {
  dft2_half(dft_in, dft_half, dft_out, n, exp_table, n);
}

}  // namespace tilvar
