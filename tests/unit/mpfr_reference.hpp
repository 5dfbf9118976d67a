// Reference values from MPFR for the tests of the correctly rounded sine and
// cosine. MPFR rounds every result correctly at the precision asked for.
#pragma once

#include <mpfr.h>

namespace tilvar_test {

// Working numbers of one precision, released with the object.
class mpfr_numbers {
 public:
  explicit mpfr_numbers(mpfr_prec_t bits) {
    mpfr_inits2(bits, x_, s_, c_, t_, static_cast<mpfr_ptr>(nullptr));
  }
  ~mpfr_numbers() { mpfr_clears(x_, s_, c_, t_, static_cast<mpfr_ptr>(nullptr)); }
  mpfr_numbers(const mpfr_numbers&) = delete;
  mpfr_numbers& operator=(const mpfr_numbers&) = delete;

  mpfr_ptr x() { return x_; }
  mpfr_ptr s() { return s_; }
  mpfr_ptr c() { return c_; }
  mpfr_ptr t() { return t_; }

 private:
  mpfr_t x_, s_, c_, t_;
};

// The doubles nearest sin(theta) and cos(theta), theta taken exactly. A
// 53-bit result rounded to nearest is the nearest double wherever it is a
// normal number; the tests ask for nothing smaller than sin(2^-1074) =
// 2^-1074 (1 - 2^-2148...), which rounds to 2^-1074 either way.
inline void reference_sin_cos(double theta, double* s, double* c) {
  static thread_local mpfr_numbers n(53);
  mpfr_set_d(n.x(), theta, MPFR_RNDN);
  mpfr_sin_cos(n.s(), n.c(), n.x(), MPFR_RNDN);
  *s = mpfr_get_d(n.s(), MPFR_RNDN);
  *c = mpfr_get_d(n.c(), MPFR_RNDN);
}

}  // namespace tilvar_test
