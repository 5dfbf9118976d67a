// Rounding rules of the filters. Every place that rounds or tests a value goes
// through one of these, so that a rule is written once and reads the same
// everywhere. Precision changes are explicit casts.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#endif

namespace tilvar {

// A count, size or limit given as a double: d + 0.5 in double, truncated
// toward zero. Only defined where rounds_to_int32(d) holds.
inline std::int32_t round_scalar(double d) {
  return static_cast<std::int32_t>(d + 0.5);
}

// Whether round_scalar(d) is a 32-bit integer (false for NaN and infinities).
inline bool rounds_to_int32(double d) {
  const double t = d + 0.5;
  return t > -2147483649.0 && t < 2147483648.0;
}

// A double flag is set when it is nonzero; NaN counts as set.
inline bool flag_set(double d) { return d != 0.0; }

// Only +0 and -0 are zero; NaN is not.
inline bool is_zero(float x) { return x == 0.0f; }

// Accumulation rule of the transform passes. The first term is the double
// product rounded to single precision; every further term is the double
// product plus the single-precision partial sum widened to double, rounded to
// single precision.
inline float accumulate_first(float a, double b) {
  return static_cast<float>(static_cast<double>(a) * b);
}
inline float accumulate(float partial, float a, double b) {
  return static_cast<float>(static_cast<double>(a) * b + static_cast<double>(partial));
}
// The same with a double block entry (an image sample read in place).
inline float accumulate_first(double a, double b) { return static_cast<float>(a * b); }
inline float accumulate(float partial, double a, double b) {
  return static_cast<float>(a * b + static_cast<double>(partial));
}

// The square root, correctly rounded, by the processor's own instruction
// where it has SSE2: some maths libraries compute it in 80-bit x87
// registers, whose double rounding the SSE2 builds must not meet.
inline double square_root(double x) {
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
#else
  return std::sqrt(x);
#endif
}

// A single-precision sum that takes a double term: widened, added, rounded.
inline float add_rounded(float sum, double term) {
  return static_cast<float>(static_cast<double>(sum) + term);
}

// Clip of a restored value: (0, 1) stays, >= 1 (+inf included) gives 1,
// <= 0 and NaN give 0.
inline float clip_unit(float v) {
  if (v >= 1.0f) return 1.0f;
  if (v > 0.0f) return v;
  return 0.0f;
}

}  // namespace tilvar
