// The widths of vector instructions a build can run its batched products
// with, and which of them this processor has. Every form performs the same
// IEEE operations on the same terms in the same order; they differ only in how
// many outputs one instruction serves, so the results never depend on the
// form.
#pragma once

// The batched kernels use GCC's vector extensions and target attributes; x86
// only. Elsewhere the specialised routines run the plain code of the
// run-time-size body.
#if defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define TILVAR_BATCHES 1
#else
#define TILVAR_BATCHES 0
#endif

// The wider forms are built where the compiler keeps the stack aligned for
// spilled 32- and 64-byte registers. MinGW's GCC assumes an alignment that
// Windows does not give, so Windows builds keep to SSE2. AVX-512 only on
// x86-64: 32-bit code sees eight vector registers, too few for its batches.
#if TILVAR_BATCHES && !defined(_WIN32)
#define TILVAR_FORM_AVX 1
#else
#define TILVAR_FORM_AVX 0
#endif
#if TILVAR_FORM_AVX && defined(__x86_64__)
#define TILVAR_FORM_AVX512 1
#else
#define TILVAR_FORM_AVX512 0
#endif

namespace tilvar {

// sse2: two doubles per instruction, every x86-64 processor (and every 32-bit
// build, which requires it). avx: four. avx512: eight.
enum class vector_form { sse2, avx, avx512 };

// Whether this processor (and its system, which must save the wider
// registers) runs the form, and whether this build has it.
inline bool form_available(vector_form form) {
  switch (form) {
    case vector_form::sse2:
      return TILVAR_BATCHES != 0;
    case vector_form::avx:
#if TILVAR_FORM_AVX
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx") != 0;
#else
      return false;
#endif
    case vector_form::avx512:
#if TILVAR_FORM_AVX512
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") != 0;
#else
      return false;
#endif
  }
  return false;
}

// The widest form this processor runs; asked once, then only read.
inline vector_form widest_form() {
  static const vector_form form = form_available(vector_form::avx512) ? vector_form::avx512
                                  : form_available(vector_form::avx)  ? vector_form::avx
                                                                      : vector_form::sse2;
  return form;
}

}  // namespace tilvar
