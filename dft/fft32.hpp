// Fixed-size forward DFT kernels of length 32: X_k = sum_n x_n e^(-2 pi i k n / 32),
// unnormalised, complex values interleaved (real part first).
//
// Both kernels are straight-line code: the only loop is r2c32's loop over its
// rows. The building blocks below (butterflies, twiddles, the 4-, 8- and
// 16-point transforms) are force-inlined, so the kernels compile without
// calls, tables or branches of their own.
//
// Rounding: every addition is a single-precision one. A twiddle product widens
// its float operand to double, multiplies by the double constant and rounds
// to float on its own; products meet only in single-precision additions.
// r2c32's rotations (a*c +- b*s) are evaluated wholly in double and rounded
// once. Multiplications by +-1 and +-i are exchanges and negations, which are
// exact.
#pragma once

#if defined(_MSC_VER)
#define TILVAR_FFT_INLINE __forceinline
#else
#define TILVAR_FFT_INLINE inline __attribute__((always_inline))
#endif

namespace tilvar {

namespace fft_detail {

// The nearest doubles to the twiddle values; every non-trivial twiddle of the
// kernels is made from these.
constexpr double cos_pi_4 = 0.7071067811865476;
constexpr double cos_pi_8 = 0.9238795325112867;
constexpr double sin_pi_8 = 0.3826834323650898;
constexpr double cos_pi_16 = 0.9807852804032304;
constexpr double sin_pi_16 = 0.19509032201612828;
constexpr double cos_3pi_16 = 0.8314696123025452;
constexpr double sin_3pi_16 = 0.5555702330196022;

struct cpx {
  float re, im;
};

TILVAR_FFT_INLINE cpx load(const float* p, int k) { return {p[2 * k], p[2 * k + 1]}; }
TILVAR_FFT_INLINE void store(float* p, int k, cpx v) {
  p[2 * k] = v.re;
  p[2 * k + 1] = v.im;
}

TILVAR_FFT_INLINE cpx add(cpx a, cpx b) { return {a.re + b.re, a.im + b.im}; }
TILVAR_FFT_INLINE cpx sub(cpx a, cpx b) { return {a.re - b.re, a.im - b.im}; }
TILVAR_FFT_INLINE cpx neg(cpx a) { return {-a.re, -a.im}; }
TILVAR_FFT_INLINE cpx conj(cpx a) { return {a.re, -a.im}; }
TILVAR_FFT_INLINE cpx mul_neg_i(cpx a) { return {a.im, -a.re}; }

// One twiddle product: widened, multiplied in double, rounded on its own.
TILVAR_FFT_INLINE float scale(float v, double k) {
  return static_cast<float>(static_cast<double>(v) * k);
}

// a * (c - i s) for c = cos t, s = sin t: four rounded products, two float sums.
TILVAR_FFT_INLINE cpx twiddle(cpx a, double c, double s) {
  return {scale(a.re, c) + scale(a.im, s), scale(a.im, c) - scale(a.re, s)};
}

// a * e^(-i pi/4): the sum and difference first, so two products suffice.
TILVAR_FFT_INLINE cpx twiddle_pi_4(cpx a) {
  return {scale(a.re + a.im, cos_pi_4), scale(a.im - a.re, cos_pi_4)};
}

// a * e^(-3i pi/4) = -i * (a * e^(-i pi/4)).
TILVAR_FFT_INLINE cpx twiddle_3pi_4(cpx a) { return mul_neg_i(twiddle_pi_4(a)); }

// (a - i b) * (c - i s) for real a, b: each part is one rotation, both of its
// products and their sum in double, rounded to float once.
TILVAR_FFT_INLINE cpx rotate(float a, float b, double c, double s) {
  const double ad = static_cast<double>(a);
  const double bd = static_cast<double>(b);
  return {static_cast<float>(ad * c - bd * s), -static_cast<float>(ad * s + bd * c)};
}

// Where a transform puts its outputs: output k goes to complex index
// first + step*k of p. The split-radix steps hand every sub-transform a
// thinned-out view of their own sink, so outputs land in place, no copies.
struct sink {
  float* p;
  int first, step;
};
TILVAR_FFT_INLINE void put(sink o, int k, cpx v) { store(o.p, o.first + o.step * k, v); }
TILVAR_FFT_INLINE sink every(sink o, int offset, int factor) {
  return {o.p, o.first + o.step * offset, o.step * factor};
}

// The same for r2c32's half spectrum of one real row: output k is bin
// j = first + step*k of the 32-point transform. Bins up to 16 are stored at
// complex index 32j + row; a bin above 16 is the conjugate of bin 32 - j and
// is stored there as such.
struct half_sink {
  float* p;
  int row, first, step;
};
TILVAR_FFT_INLINE void put(half_sink o, int k, cpx v) {
  const int j = o.first + o.step * k;
  if (j <= 16)
    store(o.p, 32 * j + o.row, v);
  else
    store(o.p, 32 * (32 - j) + o.row, conj(v));
}
TILVAR_FFT_INLINE half_sink every(half_sink o, int offset, int factor) {
  return {o.p, o.row, o.first + o.step * offset, o.step * factor};
}

// The 4-, 8- and 16-point transforms are split-radix, decimation in
// frequency: the sums a_n + a_{n+N/2} give the even outputs through the
// half-length transform; the differences f_n = a_n - a_{n+N/2} are combined
// into f_n - i f_{n+N/4} (outputs 4m+1, twiddle W^n) and f_n + i f_{n+N/4}
// (outputs 4m+3, twiddle W^3n), each feeding a quarter-length transform.

// The last butterfly of a transform: a + b to output k, a - b to output m.
template <class Sink>
TILVAR_FFT_INLINE void put_butterfly(Sink y, int k, int m, cpx a, cpx b) {
  put(y, k, add(a, b));
  put(y, m, sub(a, b));
}

template <class Sink>
TILVAR_FFT_INLINE void dft4(const cpx* a, Sink y) {
  const cpx s0 = add(a[0], a[2]), d0 = sub(a[0], a[2]);
  const cpx s1 = add(a[1], a[3]), d1 = mul_neg_i(sub(a[1], a[3]));
  put_butterfly(y, 0, 2, s0, s1);
  put_butterfly(y, 1, 3, d0, d1);
}

// 4 products by cos(pi/4), 52 additions.
template <class Sink>
TILVAR_FFT_INLINE void dft8(const cpx* a, Sink y) {
  const cpx e[4] = {add(a[0], a[4]), add(a[1], a[5]), add(a[2], a[6]), add(a[3], a[7])};
  const cpx f0 = sub(a[0], a[4]), f1 = sub(a[1], a[5]);
  const cpx f2 = mul_neg_i(sub(a[2], a[6])), f3 = mul_neg_i(sub(a[3], a[7]));
  const cpx u0 = add(f0, f2), u1 = twiddle_pi_4(add(f1, f3));
  const cpx v0 = sub(f0, f2), v1 = twiddle_3pi_4(sub(f1, f3));
  dft4(e, every(y, 0, 2));
  put_butterfly(y, 1, 5, u0, u1);
  put_butterfly(y, 3, 7, v0, v1);
}

// 24 twiddle products, 144 additions.
template <class Sink>
TILVAR_FFT_INLINE void dft16(const cpx* a, Sink y) {
  const cpx e[8] = {add(a[0], a[8]),  add(a[1], a[9]),  add(a[2], a[10]), add(a[3], a[11]),
                    add(a[4], a[12]), add(a[5], a[13]), add(a[6], a[14]), add(a[7], a[15])};
  const cpx f0 = sub(a[0], a[8]), f1 = sub(a[1], a[9]), f2 = sub(a[2], a[10]);
  const cpx f3 = sub(a[3], a[11]), f4 = mul_neg_i(sub(a[4], a[12]));
  const cpx f5 = mul_neg_i(sub(a[5], a[13])), f6 = mul_neg_i(sub(a[6], a[14]));
  const cpx f7 = mul_neg_i(sub(a[7], a[15]));
  // u_n W16^n and v_n W16^3n; W16^9 = -W16^1.
  const cpx u[4] = {add(f0, f4), twiddle(add(f1, f5), cos_pi_8, sin_pi_8),
                    twiddle_pi_4(add(f2, f6)), twiddle(add(f3, f7), sin_pi_8, cos_pi_8)};
  const cpx v[4] = {sub(f0, f4), twiddle(sub(f1, f5), sin_pi_8, cos_pi_8),
                    twiddle_3pi_4(sub(f2, f6)), neg(twiddle(sub(f3, f7), cos_pi_8, sin_pi_8))};
  dft8(e, every(y, 0, 2));
  dft4(u, every(y, 1, 4));
  dft4(v, every(y, 3, 4));
}

// The first radix-2 stage's sum and difference of x_n and x_{n+16}. When the
// upper half of the input is known to be zero they are x_n itself: adding or
// subtracting a zero changes no value (at most the sign of a zero, which no
// later sum or product with a nonzero value can see).
TILVAR_FFT_INLINE float add(float a, float b) { return a + b; }
TILVAR_FFT_INLINE float sub(float a, float b) { return a - b; }
template <bool UpperZero, class T>
TILVAR_FFT_INLINE T half_sum(const T* x, int n) {
  if constexpr (UpperZero) return x[n]; else return add(x[n], x[n + 16]);
}
template <bool UpperZero, class T>
TILVAR_FFT_INLINE T half_diff(const T* x, int n) {
  if constexpr (UpperZero) return x[n]; else return sub(x[n], x[n + 16]);
}

// Input k of the upper half; not read when it is known to be zero.
template <bool UpperZero>
TILVAR_FFT_INLINE cpx load_upper(const float* p, int k) {
  if constexpr (UpperZero) return cpx{0.0f, 0.0f}; else return load(p, k);
}

// Forward DFT of 32 complex values: in[2n], in[2n+1] -> out[2k], out[2k+1].
// All 64 inputs are read before the first output is written, so `out` may be
// `in`. A first radix-2 stage (x_n +- x_{n+16}, then W32^n on the differences)
// feeds two split-radix 16-point transforms: 100 twiddle products and 380
// additions. UpperZero: inputs 16..31 are zero and are not read.
template <bool UpperZero>
TILVAR_FFT_INLINE void fft32_stages(const float* in, float* out) {
  constexpr bool z = UpperZero;
  const cpx x[32] = {
      load(in, 0),  load(in, 1),  load(in, 2),  load(in, 3),  load(in, 4),  load(in, 5),
      load(in, 6),  load(in, 7),  load(in, 8),  load(in, 9),  load(in, 10), load(in, 11),
      load(in, 12), load(in, 13), load(in, 14), load(in, 15),
      load_upper<z>(in, 16), load_upper<z>(in, 17), load_upper<z>(in, 18), load_upper<z>(in, 19),
      load_upper<z>(in, 20), load_upper<z>(in, 21), load_upper<z>(in, 22), load_upper<z>(in, 23),
      load_upper<z>(in, 24), load_upper<z>(in, 25), load_upper<z>(in, 26), load_upper<z>(in, 27),
      load_upper<z>(in, 28), load_upper<z>(in, 29), load_upper<z>(in, 30), load_upper<z>(in, 31)};
  const cpx s[16] = {half_sum<z>(x, 0),  half_sum<z>(x, 1),  half_sum<z>(x, 2),  half_sum<z>(x, 3),
                     half_sum<z>(x, 4),  half_sum<z>(x, 5),  half_sum<z>(x, 6),  half_sum<z>(x, 7),
                     half_sum<z>(x, 8),  half_sum<z>(x, 9),  half_sum<z>(x, 10), half_sum<z>(x, 11),
                     half_sum<z>(x, 12), half_sum<z>(x, 13), half_sum<z>(x, 14),
                     half_sum<z>(x, 15)};
  // The differences times W32^n; W32^(n+8) = -i W32^n.
  const cpx t[16] = {
      half_diff<z>(x, 0),
      twiddle(half_diff<z>(x, 1), cos_pi_16, sin_pi_16),
      twiddle(half_diff<z>(x, 2), cos_pi_8, sin_pi_8),
      twiddle(half_diff<z>(x, 3), cos_3pi_16, sin_3pi_16),
      twiddle_pi_4(half_diff<z>(x, 4)),
      twiddle(half_diff<z>(x, 5), sin_3pi_16, cos_3pi_16),
      twiddle(half_diff<z>(x, 6), sin_pi_8, cos_pi_8),
      twiddle(half_diff<z>(x, 7), sin_pi_16, cos_pi_16),
      mul_neg_i(half_diff<z>(x, 8)),
      mul_neg_i(twiddle(half_diff<z>(x, 9), cos_pi_16, sin_pi_16)),
      mul_neg_i(twiddle(half_diff<z>(x, 10), cos_pi_8, sin_pi_8)),
      mul_neg_i(twiddle(half_diff<z>(x, 11), cos_3pi_16, sin_3pi_16)),
      twiddle_3pi_4(half_diff<z>(x, 12)),
      mul_neg_i(twiddle(half_diff<z>(x, 13), sin_3pi_16, cos_3pi_16)),
      mul_neg_i(twiddle(half_diff<z>(x, 14), sin_pi_8, cos_pi_8)),
      mul_neg_i(twiddle(half_diff<z>(x, 15), sin_pi_16, cos_pi_16)),
  };
  dft16(s, sink{out, 0, 2});
  dft16(t, sink{out, 1, 2});
}

}  // namespace fft_detail

inline void fft32(const float* in, float* out) { fft_detail::fft32_stages<false>(in, out); }

// fft32 of an input whose values 16..31 are zero; they are not read.
inline void fft32_lower_half(const float* in, float* out) {
  fft_detail::fft32_stages<true>(in, out);
}

// Forward DFT of each of 32 real rows of 32 samples (sample n of row r at
// in[32r + n]), bins 0..16 only, transposed: bin k of row r is the complex
// value at index 32k + r of `out` (1088 floats), so each bin is one input for
// fft32. The remaining bins are the conjugates of bins 15..1. The imaginary
// parts of bins 0 and 16 are +0 by construction. A row's outputs are written
// before the next row is read: `out` must not overlap `in`.
// Per row: 10 products by cos(pi/4), 16 rotations, 140 additions.
//
// r2c32_rows transforms rows 0..rows-1 only and stores zeros for the bins of
// the others: the transform of a row of zeros is zero, up to the signs of its
// zeros, which no sum or product that meets a nonzero value can see.
// UpperZero: samples 16..31 of every row are zero and are not read.
template <bool UpperZero = false>
void r2c32_rows(const float* in, float* out, int rows) {
  using namespace fft_detail;
  constexpr bool z = UpperZero;
  for (int r = rows; r < 32; ++r)
    for (int k = 0; k <= 16; ++k) store(out, 32 * k + r, cpx{0.0f, 0.0f});
  for (int r = 0; r < rows; ++r) {
    const float* x = in + 32 * r;
    const half_sink bins{out, r, 0, 1};

    // Odd bins first, so that only one half of the row is live at a time.
    // With y_n = (d_n - i d_{n+8}) W32^n, n = 0..7, output m of the 8-point
    // transform of y is bin 4m+1.
    const float d[16] = {half_diff<z>(x, 0),  half_diff<z>(x, 1),  half_diff<z>(x, 2),
                         half_diff<z>(x, 3),  half_diff<z>(x, 4),  half_diff<z>(x, 5),
                         half_diff<z>(x, 6),  half_diff<z>(x, 7),  half_diff<z>(x, 8),
                         half_diff<z>(x, 9),  half_diff<z>(x, 10), half_diff<z>(x, 11),
                         half_diff<z>(x, 12), half_diff<z>(x, 13), half_diff<z>(x, 14),
                         half_diff<z>(x, 15)};
    const cpx y[8] = {{d[0], -d[8]},
                      rotate(d[1], d[9], cos_pi_16, sin_pi_16),
                      rotate(d[2], d[10], cos_pi_8, sin_pi_8),
                      rotate(d[3], d[11], cos_3pi_16, sin_3pi_16),
                      twiddle_pi_4(cpx{d[4], -d[12]}),
                      rotate(d[5], d[13], sin_3pi_16, cos_3pi_16),
                      rotate(d[6], d[14], sin_pi_8, cos_pi_8),
                      rotate(d[7], d[15], sin_pi_16, cos_pi_16)};
    dft8(y, every(bins, 1, 4));

    // Even bins: the same split once more on the 16 sums. Output m of the
    // 4-point transform of w_n = (u_n - i u_{n+4}) W16^n is bin 8m+2.
    const float s[16] = {half_sum<z>(x, 0),  half_sum<z>(x, 1),  half_sum<z>(x, 2),
                         half_sum<z>(x, 3),  half_sum<z>(x, 4),  half_sum<z>(x, 5),
                         half_sum<z>(x, 6),  half_sum<z>(x, 7),  half_sum<z>(x, 8),
                         half_sum<z>(x, 9),  half_sum<z>(x, 10), half_sum<z>(x, 11),
                         half_sum<z>(x, 12), half_sum<z>(x, 13), half_sum<z>(x, 14),
                         half_sum<z>(x, 15)};
    const float u[8] = {s[0] - s[8],  s[1] - s[9],  s[2] - s[10], s[3] - s[11],
                        s[4] - s[12], s[5] - s[13], s[6] - s[14], s[7] - s[15]};
    const cpx w[4] = {{u[0], -u[4]},
                      rotate(u[1], u[5], cos_pi_8, sin_pi_8),
                      twiddle_pi_4(cpx{u[2], -u[6]}),
                      rotate(u[3], u[7], sin_pi_8, cos_pi_8)};
    dft4(w, every(bins, 2, 8));

    // Bins 0, 4, 8, 12 and 16: a real 8-point transform of the 8 sums t.
    // Bins 4 and 12 (the conjugate of 20) come from z_n = (q_n - i q_{n+2}) W8^n.
    const float t[8] = {s[0] + s[8],  s[1] + s[9],  s[2] + s[10], s[3] + s[11],
                        s[4] + s[12], s[5] + s[13], s[6] + s[14], s[7] + s[15]};
    const float p0 = t[0] + t[4], p1 = t[1] + t[5], p2 = t[2] + t[6], p3 = t[3] + t[7];
    const float q0 = t[0] - t[4], q1 = t[1] - t[5], q2 = t[2] - t[6], q3 = t[3] - t[7];
    const cpx z0 = {q0, -q2}, z1 = twiddle_pi_4(cpx{q1, -q3});
    const float even = p0 + p2, odd = p1 + p3;
    put(bins, 0, cpx{even + odd, 0.0f});
    put(bins, 8, cpx{p0 - p2, p3 - p1});
    put(bins, 16, cpx{even - odd, 0.0f});
    put_butterfly(bins, 4, 20, z0, z1);
  }
}

inline void r2c32(const float* in, float* out) { r2c32_rows<false>(in, out, 32); }

}  // namespace tilvar
