// The vector forms of the batched products this processor runs, narrowest
// first, so that a test can run the specialised routines under each of them
// and not only under the widest one the modules choose.
#pragma once

#include <vector>

#include "shared/vector_form.hpp"

inline std::vector<tilvar::vector_form> available_forms() {
  std::vector<tilvar::vector_form> forms;
  for (const tilvar::vector_form form :
       {tilvar::vector_form::sse2, tilvar::vector_form::avx, tilvar::vector_form::avx512})
    if (tilvar::form_available(form)) forms.push_back(form);
  // A build without batched products ignores the form: one run.
  if (forms.empty()) forms.push_back(tilvar::vector_form::sse2);
  return forms;
}

inline const char* form_name(tilvar::vector_form form) {
  switch (form) {
    case tilvar::vector_form::sse2: return "SSE2";
    case tilvar::vector_form::avx: return "AVX";
    case tilvar::vector_form::avx512: return "AVX-512";
  }
  return "?";
}
