// Correctly rounded sine and cosine (round to nearest) of a double angle,
// the same bits on every platform.
//
// The maths libraries disagree in the last bit of sin and cos, so a table
// built from them differs between platforms. Everything here uses only
// additions, subtractions, multiplications and divisions of doubles (each
// correctly rounded by IEEE 754, no fused multiply-add, no extended
// precision) and integer arithmetic, so it gives the same bits wherever it
// is compiled with -ffp-contract=off and SSE2 doubles.
//
// sin_cos_rounded(theta): for 0 <= |theta| < 8, the doubles nearest to
// sin(theta) and cos(theta), theta taken exactly as given.
//   1. |theta| < 2^-27: sin = theta and cos = 1 are already the nearest
//      doubles (the next terms of the series are below half a unit in the
//      last place).
//   2. Reduction: k = the integer nearest theta / (pi/2), r = theta - k pi/2
//      in 192-bit fixed point with pi/2 to 192 bits, then cut to a
//      double-double (106 bits). In this range |r| is never below about
//      6e-17 (the double next to pi/2), so r keeps more than 100 correct bits.
//   3. The Taylor series of sin |r| and cos |r| in double-double, nested
//      (1 - r^2/(n(n-1)) (1 - ...)), table-free; relative error well below
//      2^-95 (the unit tests measure it).
//   4. Rounding test: with the error bound E = 2^-90 |result|, if both ends
//      of [result - E, result + E] round to the same double, that double is
//      the correctly rounded value (rounding is monotonic).
//   5. Otherwise (about one angle in 2^37) the slow path: the same reduction
//      and series in fixed point with 256, then 512, then 1024 fraction bits
//      and a rigorous error bound, until the bounds round alike. Neither
//      sine nor cosine of a nonzero double is ever a double or a midpoint
//      between two (they are transcendental), so this ends; the known
//      hardest cases need about 120 bits.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace tilvar {

namespace sin_cos_detail {

// ------------------------------------------------------------ fixed point

// Up to 1024 fraction bits in 32-bit digits.
constexpr int max_fraction_digits = 32;

// pi/2 in base 2^32: the integer digit, then 32 fraction digits (truncated).
constexpr std::uint32_t half_pi[1 + max_fraction_digits] = {
    0x00000001u, 0x921fb544u, 0x42d18469u, 0x898cc517u, 0x01b839a2u, 0x52049c11u, 0x14cf98e8u,
    0x04177d4cu, 0x76273644u, 0xa29410f3u, 0x1c6809bbu, 0xdf2a3367u, 0x9a748636u, 0x605614dbu,
    0xe4be286eu, 0x9fc26adau, 0xdaa3848bu, 0xc90b6aecu, 0xc4bcfd8du, 0xe89885d3u, 0x4c6fdad6u,
    0x17feb96du, 0xe80d6fdbu, 0xdc70d7f6u, 0xb5133f4bu, 0x5d3e4822u, 0xf8963fccu, 0x9250cca3u,
    0xd9c8b67bu, 0x8400f971u, 0x42c77e0bu, 0x31b4906cu, 0x38aba734u};

// A non-negative number d[0] + d[1] 2^-32 + ... + d[L] 2^-32L, where L (the
// number of fraction digits) is passed to every operation. One unit in the
// last place is 2^-32L.
struct fixed {
  std::uint32_t d[1 + max_fraction_digits];
};

inline void set_zero(fixed& x, int L) {
  for (int i = 0; i <= L; ++i) x.d[i] = 0;
}

inline bool is_zero(const fixed& x, int L) {
  for (int i = 0; i <= L; ++i)
    if (x.d[i] != 0) return false;
  return true;
}

// a < b
inline bool less(const fixed& a, const fixed& b, int L) {
  for (int i = 0; i <= L; ++i)
    if (a.d[i] != b.d[i]) return a.d[i] < b.d[i];
  return false;
}

// a += b (the sum must stay below 2^32)
inline void add(fixed& a, const fixed& b, int L) {
  std::uint64_t carry = 0;
  for (int i = L; i >= 0; --i) {
    const std::uint64_t s = std::uint64_t{a.d[i]} + b.d[i] + carry;
    a.d[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
}

// a -= b, b <= a
inline void sub(fixed& a, const fixed& b, int L) {
  std::uint32_t borrow = 0;
  for (int i = L; i >= 0; --i) {
    const std::uint64_t t = std::uint64_t{b.d[i]} + borrow;
    borrow = std::uint64_t{a.d[i]} < t ? 1u : 0u;
    a.d[i] = static_cast<std::uint32_t>(std::uint64_t{a.d[i]} - t);
  }
}

// a += v 2^-32L (v small), or a -= it.
inline void add_units(fixed& a, std::uint32_t v, int L) {
  std::uint64_t carry = v;
  for (int i = L; i >= 0 && carry != 0; --i) {
    const std::uint64_t s = std::uint64_t{a.d[i]} + carry;
    a.d[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
}
inline void sub_units(fixed& a, std::uint32_t v, int L) {
  std::uint64_t borrow = v;
  for (int i = L; i >= 0 && borrow != 0; --i) {
    const std::uint64_t cur = a.d[i];
    a.d[i] = static_cast<std::uint32_t>(cur - borrow);
    borrow = cur < borrow ? 1 : 0;
  }
}

// x = a * k, exact (the product must stay below 2^32).
inline void mul_small(fixed& x, const fixed& a, std::uint32_t k, int L) {
  std::uint64_t carry = 0;
  for (int i = L; i >= 0; --i) {
    const std::uint64_t p = std::uint64_t{a.d[i]} * k + carry;
    x.d[i] = static_cast<std::uint32_t>(p);
    carry = p >> 32;
  }
}

// x = a * b, truncated: below one unit too small. a, b < 2^32.
inline void mul(fixed& x, const fixed& a, const fixed& b, int L) {
  // Full product: digit i + j of the product gets a.d[i] b.d[j]; only digits
  // 0..L are kept, the rest contribute their carries.
  std::uint32_t full[2 * max_fraction_digits + 2] = {};
  for (int i = L; i >= 0; --i) {
    std::uint64_t carry = 0;
    for (int j = L; j >= 0; --j) {
      const std::uint64_t p = std::uint64_t{a.d[i]} * b.d[j] + full[i + j + 1] + carry;
      full[i + j + 1] = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    full[i] = static_cast<std::uint32_t>(carry);
  }
  // full[0] is 2^32 times the integer digit's weight and is 0 for a, b < 2^16.
  for (int i = 0; i <= L; ++i) x.d[i] = full[i + 1];
}

// a /= q, truncated.
inline void div_small(fixed& a, std::uint32_t q, int L) {
  std::uint64_t rem = 0;
  for (int i = 0; i <= L; ++i) {
    const std::uint64_t cur = (rem << 32) | a.d[i];
    a.d[i] = static_cast<std::uint32_t>(cur / q);
    rem = cur % q;
  }
}

// Position of the highest set bit, counted from the last fraction bit (0);
// -1 for zero.
inline int top_bit(const fixed& x, int L) {
  for (int i = 0; i <= L; ++i)
    if (x.d[i] != 0) {
      int b = 31;
      while (((x.d[i] >> b) & 1u) == 0) --b;
      return 32 * (L - i) + b;
    }
  return -1;
}

// Digit block j holds bits 32j .. 32j + 31 (counted as in top_bit); blocks
// outside the number are 0.
inline std::uint64_t block(const fixed& x, int j, int L) {
  return j >= 0 && j <= L ? x.d[L - j] : 0;
}

// The 64 bits from bit `low` upwards (bits below 0 are 0).
inline std::uint64_t bits_from(const fixed& x, int low, int L) {
  if (low < 0) return low <= -64 ? 0 : bits_from(x, 0, L) << -low;
  const int j = low / 32, sh = low % 32;
  const std::uint64_t a = block(x, j, L), b = block(x, j + 1, L), c = block(x, j + 2, L);
  if (sh == 0) return a | (b << 32);
  return (a >> sh) | (b << (32 - sh)) | (c << (64 - sh));
}

// `count` (1..63) bits ending at bit p, as an integer; bits below 0 are 0.
inline std::uint64_t bits_below(const fixed& x, int p, int count, int L) {
  return bits_from(x, p - count + 1, L) & ((std::uint64_t{1} << count) - 1);
}

// Bit p.
inline unsigned bit(const fixed& x, int p, int L) {
  return static_cast<unsigned>(bits_below(x, p, 1, L));
}

// Whether any bit below bit p is set.
inline bool any_below(const fixed& x, int p, int L) {
  if (p <= 0) return false;
  const int j = p / 32;
  if ((block(x, j, L) & ((std::uint64_t{1} << (p % 32)) - 1)) != 0) return true;
  for (int i = j - 1; i >= 0; --i)
    if (block(x, i, L) != 0) return true;
  return false;
}

// 2^e as a double, for normal results (-1022 <= e <= 1023): built from its
// bits, exact everywhere.
inline double pow2(int e) {
  const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// An integer below 2^63 that fits 53 bits: exactly the same double everywhere.
inline double exact(std::uint64_t v) {
  return static_cast<double>(static_cast<std::uint32_t>(v >> 32)) * 4294967296.0 +
         static_cast<double>(static_cast<std::uint32_t>(v));
}

// The double nearest x (ties to even). x > 0, its value above 2^-1000.
inline double round_to_double(const fixed& x, int L) {
  const int p = top_bit(x, L);
  const int F = 32 * L;
  if (p <= 52) return exact(bits_below(x, p, p + 1, L)) * pow2(-F);
  std::uint64_t mant = bits_below(x, p, 53, L);
  const int low = p - 52;  // weight 2^(low - F) of mant's last bit
  if (bit(x, low - 1, L) != 0 && (any_below(x, low - 1, L) || (mant & 1u) != 0)) ++mant;
  return exact(mant) * pow2(low - F);
}

// x = |theta| exactly; |theta| a normal double, 2^-27 <= |theta| < 8, and
// L >= 3 so that every bit of it fits.
inline void from_double(fixed& x, double theta, int L) {
  std::uint64_t bits;
  std::memcpy(&bits, &theta, sizeof bits);
  const int e = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t mant = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  // theta = mant 2^(e - 1075): mant shifted up by `shift` bits, which spreads
  // it over blocks j .. j + 2.
  const int shift = e - 1075 + 32 * L;
  const int j = shift / 32, sh = shift % 32;
  const std::uint64_t m0 = mant & 0xffffffffu, m1 = mant >> 32;
  const std::uint64_t parts[3] = {m0 << sh, (sh == 0 ? 0 : m0 >> (32 - sh)) | (m1 << sh),
                                  sh == 0 ? 0 : m1 >> (32 - sh)};
  set_zero(x, L);
  for (int i = 0; i < 3; ++i)
    if (j + i <= L) x.d[L - j - i] = static_cast<std::uint32_t>(parts[i]);
}

// r = |theta| - k pi/2 (pi/2 truncated to L digits), returned as magnitude
// and sign. Error at most k units.
inline void reduce(fixed& r, bool& negative, double abs_theta, std::uint32_t k, int L) {
  fixed t, kp;
  from_double(t, abs_theta, L);
  fixed hp;
  for (int i = 0; i <= L; ++i) hp.d[i] = half_pi[i];
  mul_small(kp, hp, k, L);
  negative = less(t, kp, L);
  if (negative) {
    r = kp;
    sub(r, t, L);
  } else {
    r = t;
    sub(r, kp, L);
  }
}

// Taylor series of sin x (odd) or cos x (even) for 0 <= x < 0.8. Returns the
// sum and the number of terms taken; the error is below 10 (terms + 1) units
// (x within 5 units, every truncated product and quotient within one unit,
// each term's error damped by x^2/(n(n-1)) < 0.32).
inline int fixed_series(fixed& sum, const fixed& x, bool odd, int L) {
  fixed x2, term, negative_sum, next;
  mul(x2, x, x, L);
  if (odd) {
    term = x;
  } else {
    set_zero(term, L);
    term.d[0] = 1;
  }
  sum = term;
  set_zero(negative_sum, L);
  int terms = 1;
  for (std::uint32_t n = odd ? 1 : 0;; n += 2) {
    mul(next, term, x2, L);
    div_small(next, (n + 1) * (n + 2), L);
    if (is_zero(next, L)) break;
    term = next;
    add(terms % 2 == 1 ? negative_sum : sum, term, L);
    ++terms;
  }
  sub(sum, negative_sum, L);
  return terms;
}

// The double nearest to the series value, if the error bound decides it.
inline bool round_series(double& out, const fixed& value, int terms, int L) {
  const std::uint32_t bound = 16u * static_cast<std::uint32_t>(terms + 2);
  fixed lo = value, hi = value;
  if (top_bit(value, L) < 40) return false;  // not enough bits to decide
  sub_units(lo, bound, L);
  add_units(hi, bound, L);
  const double a = round_to_double(lo, L), b = round_to_double(hi, L);
  if (a != b) return false;
  out = a;
  return true;
}

// The slow path: the nearest doubles to sin |r| and cos |r| (either may be
// asked for alone), r = |theta| - k pi/2, starting with L >= 3 fraction digits
// (every bit of theta must fit) and doubling them until the error bound
// decides. At the last precision the nearest double to the computed value is
// taken; no angle needs it. Returns whether r is negative.
inline bool fixed_sin_cos(double abs_theta, std::uint32_t k, double* sin_r, double* cos_r,
                          int L = 8) {
  bool negative = false;
  for (L = L < 3 ? 3 : L;; L = 2 * L < max_fraction_digits ? 2 * L : max_fraction_digits) {
    const bool last = L >= max_fraction_digits;
    fixed r, s;
    reduce(r, negative, abs_theta, k, L);
    double* const want[2] = {sin_r, cos_r};
    for (int odd = 1; odd >= 0; --odd) {
      double* out = want[1 - odd];
      if (out == nullptr) continue;
      const int terms = fixed_series(s, r, odd == 1, L);
      if (round_series(*out, s, terms, L)) {
        (odd == 1 ? sin_r : cos_r) = nullptr;
      } else if (last) {
        *out = round_to_double(s, L);
      }
    }
    if ((sin_r == nullptr && cos_r == nullptr) || last) return negative;
  }
}

// ------------------------------------------------------------ double-double

struct dd {
  double hi, lo;
};

// a + b = s + e exactly.
inline dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// |a| >= |b|: a + b = s + e exactly.
inline dd fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: a = hi + lo, each with at most 26 significant bits.
inline dd split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// Dekker's product: a b = p + e exactly (no fused multiply-add needed).
inline dd two_prod(double a, double b) {
  const double p = a * b;
  const dd as = split(a), bs = split(b);
  const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
  return {p, e};
}

inline dd mul(dd a, dd b) {
  dd p = two_prod(a.hi, b.hi);
  p.lo = p.lo + (a.hi * b.lo + a.lo * b.hi);
  return fast_two_sum(p.hi, p.lo);
}

// a / q for an integer q (exact as a double).
inline dd div(dd a, double q) {
  const double q1 = a.hi / q;
  const dd p = two_prod(q1, q);
  const double rest = ((a.hi - p.hi) - p.lo) + a.lo;
  return fast_two_sum(q1, rest / q);
}

// 1 - a for 0 <= a < 1/2.
inline dd one_minus(dd a) {
  const dd s = two_sum(1.0, -a.hi);
  return fast_two_sum(s.hi, s.lo - a.lo);
}

// sin x and cos x for 0 <= x < 0.8 by the nested series
// sin x = x (1 - x^2/(2*3) (1 - x^2/(4*5) (1 - ...))), up to x^29/29!, and
// cos x = 1 - x^2/(1*2) (1 - x^2/(3*4) (1 - ...)), up to x^30/30!. The first
// omitted terms are below 2^-116 of the results. The levels past n = 18 are
// evaluated in double: what they add is scaled by at most x^18/19! < 2^-62,
// so their rounding stays below 2^-110 of the results.
inline dd nested_series(dd x2, int top, int last_double) {
  double t = 1.0;
  for (int n = top; n >= last_double; n -= 2)
    t = 1.0 - x2.hi * t / static_cast<double>(n * (n - 1));
  // The factors x^2/(n(n-1)) do not depend on the running value, so their
  // divisions stay off the chain of dependent operations.
  dd factor[10];
  for (int n = last_double - 2, i = 0; n >= 2; n -= 2, ++i)
    factor[i] = div(x2, static_cast<double>(n * (n - 1)));
  dd s = {t, 0.0};
  for (int n = last_double - 2, i = 0; n >= 2; n -= 2, ++i) s = one_minus(mul(factor[i], s));
  return s;
}
inline dd dd_sin(dd x, dd x2) { return mul(x, nested_series(x2, 29, 19)); }
inline dd dd_cos(dd x2) { return nested_series(x2, 30, 20); }

// r as a double-double: its top 106 bits (truncated).
inline dd to_dd(const fixed& r, int L) {
  const int p = top_bit(r, L);
  if (p < 0) return {0.0, 0.0};
  const int F = 32 * L;
  const double hi = exact(bits_below(r, p, 53, L)) * pow2(p - 52 - F);
  const double lo = exact(bits_below(r, p - 53, 53, L)) * pow2(p - 105 - F);
  return fast_two_sum(hi, lo);
}

// The relative error bound of the double-double results.
constexpr double fast_error = 0x1p-90;

// The double nearest v.hi + v.lo if no value within the error bound rounds
// otherwise. Rounding to nearest is monotonic, so when both ends of the
// interval round alike, so does every value inside it. lo +- 2E is itself
// rounded, by far less than E, so the ends tested lie outside the interval.
inline bool round_fast(double& out, dd v) {
  const double e = 2.0 * fast_error * (v.hi < 0.0 ? -v.hi : v.hi);
  const double up = v.hi + (v.lo + e);
  const double down = v.hi + (v.lo - e);
  if (up != down) return false;
  out = up;
  return true;
}

// The integer nearest |theta| / (pi/2). Near an odd multiple of pi/4 the
// product may round to the other side; that only makes |r| a little larger
// than pi/4, which the series allow.
inline std::uint32_t nearest_quadrant(double abs_theta) {
  return static_cast<std::uint32_t>(abs_theta * 0.6366197723675814 + 0.5);
}

// Angles the reduction does not take: |theta| < 2^-27, where sin = theta and
// cos = 1 are the nearest doubles (the next terms of the series are below a
// quarter of a unit in the last place), and everything outside (-8, 8),
// NaN included, which gives NaN. True when theta was one of them.
inline bool outside_reduction(double theta, double a, double* s, double* c) {
  if (a < 0x1p-27) {
    *s = theta;
    *c = 1.0;
    return true;
  }
  if (!(a < 8.0)) {
    *s = *c = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

// sin(theta) and cos(theta) from sin |r| and cos |r|, theta = +-(k pi/2 + r):
// sin(k pi/2 + r) is sin r, cos r, -sin r, -cos r for k mod 4 = 0..3, and
// cos(k pi/2 + r) is cos r, -sin r, -cos r, sin r.
inline void assemble(double sin_abs, double cos_abs, bool r_negative, std::uint32_t k,
                     bool theta_negative, double* s, double* c) {
  const double sin_r = r_negative ? -sin_abs : sin_abs;
  double st, ct;
  switch (k % 4) {
    case 0: st = sin_r; ct = cos_abs; break;
    case 1: st = cos_abs; ct = -sin_r; break;
    case 2: st = -sin_r; ct = -cos_abs; break;
    default: st = -cos_abs; ct = sin_r; break;
  }
  *s = theta_negative ? -st : st;
  *c = ct;
}

// The slow path alone, for every angle the reduction takes (the tests
// compare it with a reference on its own), starting with L fraction digits.
inline void sin_cos_slow(double theta, double* s, double* c, int L = 8) {
  const double a = theta < 0.0 ? -theta : theta;
  if (outside_reduction(theta, a, s, c)) return;
  const std::uint32_t k = nearest_quadrant(a);
  double sin_abs, cos_abs;
  const bool r_negative = fixed_sin_cos(a, k, &sin_abs, &cos_abs, L);
  assemble(sin_abs, cos_abs, r_negative, k, theta < 0.0, s, c);
}

// The double-double values of sin |r| and cos |r| before rounding, for the
// tests that measure their error.
struct fast_values {
  dd sin_abs, cos_abs;
  std::uint32_t k;
  bool r_negative;
};

inline fast_values fast_sin_cos(double abs_theta) {
  constexpr int L = 6;  // 192 bits
  fast_values v;
  v.k = nearest_quadrant(abs_theta);
  fixed r;
  reduce(r, v.r_negative, abs_theta, v.k, L);
  const dd x = to_dd(r, L);
  const dd x2 = mul(x, x);
  v.sin_abs = dd_sin(x, x2);
  v.cos_abs = dd_cos(x2);
  return v;
}

}  // namespace sin_cos_detail

// Which of the two results the fast path decided (for the tests).
struct sin_cos_paths {
  bool sin_fast, cos_fast;
};

// The nearest doubles to sin(theta) and cos(theta), for -8 < theta < 8 (NaN
// outside); see the top of the file.
inline sin_cos_paths sin_cos_rounded(double theta, double* s, double* c) {
  using namespace sin_cos_detail;
  const double a = theta < 0.0 ? -theta : theta;
  if (outside_reduction(theta, a, s, c)) return {true, true};
  const fast_values v = fast_sin_cos(a);
  double sin_abs = 0.0, cos_abs = 0.0;
  const bool sin_ok = round_fast(sin_abs, v.sin_abs);
  const bool cos_ok = round_fast(cos_abs, v.cos_abs);
  if (!sin_ok || !cos_ok)
    fixed_sin_cos(a, v.k, sin_ok ? nullptr : &sin_abs, cos_ok ? nullptr : &cos_abs);
  assemble(sin_abs, cos_abs, v.r_negative, v.k, theta < 0.0, s, c);
  // Odd quadrants take sin theta from cos r and cos theta from sin r.
  return v.k % 2 == 0 ? sin_cos_paths{sin_ok, cos_ok} : sin_cos_paths{cos_ok, sin_ok};
}

}  // namespace tilvar
