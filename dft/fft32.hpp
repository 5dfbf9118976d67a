// Fixed-size forward DFT kernels of length 32: X_k = sum_n x_n e^(-2 pi i k n / 32),
// unnormalised, complex values interleaved (real part first).
//
// The kernels themselves are in fft32_kernels.inc, written over a lane type:
// here they are compiled with one lane (float, double), and the vector forms
// compile the same source with one transform per lane of a vector
// (kernels/levels_*.cpp), so the two give the same bits.
#pragma once

#include <cstddef>

#if defined(_MSC_VER)
#define TILVAR_FFT_INLINE __forceinline
#else
#define TILVAR_FFT_INLINE inline __attribute__((always_inline))
#endif

namespace tilvar {

namespace fft_detail {

// One lane: the plain float and double operations.
using real = float;
using wide = double;
constexpr int lanes = 1;
TILVAR_FFT_INLINE wide widen(real v) { return static_cast<double>(v); }
TILVAR_FFT_INLINE real narrow(wide v) { return static_cast<float>(v); }
TILVAR_FFT_INLINE real get(const float* p, std::ptrdiff_t i) { return p[i]; }
TILVAR_FFT_INLINE void set(float* p, std::ptrdiff_t i, real v) { p[i] = v; }

#include "dft/fft32_kernels.inc"

}  // namespace fft_detail

// Forward DFT of 32 complex values: in[2n], in[2n+1] -> out[2k], out[2k+1].
// All 64 inputs are read before the first output is written, so `out` may be
// `in`.
inline void fft32(const float* in, float* out) {
  fft_detail::fft32_stages<false>(in, fft_detail::sink{out, 0, 1});
}

// fft32 of an input whose values 16..31 are zero; they are not read.
inline void fft32_lower_half(const float* in, float* out) {
  fft_detail::fft32_stages<true>(in, fft_detail::sink{out, 0, 1});
}

// Forward DFT of each of 32 real rows of 32 samples (sample n of row r at
// in[32r + n]), bins 0..16 only, transposed: bin k of row r is the complex
// value at index 32k + r of `out` (1088 floats), so each bin is one input for
// fft32. The imaginary parts of bins 0 and 16 are +0. `out` must not overlap
// `in`.
//
// r2c32_rows transforms rows 0..rows-1 only and stores zeros for the bins of
// the others (with UpperZero, samples 16..31 of every row are known zeros and
// only rows up to 16 are stored: what fft32_lower_half reads).
template <bool UpperZero = false>
void r2c32_rows(const float* in, float* out, int rows) {
  fft_detail::r2c32_rows<UpperZero>(in, out, rows);
}

inline void r2c32(const float* in, float* out) { r2c32_rows<false>(in, out, 32); }

}  // namespace tilvar
