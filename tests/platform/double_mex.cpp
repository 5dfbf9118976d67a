// The MEX library of the host double: printing is recorded, and an error is
// recorded and ends the call by a jump back into the loader, as a host's
// error unwinds to its prompt.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host_double.hpp"

namespace {

std::jmp_buf* catcher = nullptr;
std::string printed, error_id, error_text;

std::string format(const char* fmt, va_list list) {
  char text[2048];
  std::vsnprintf(text, sizeof text, fmt, list);
  return text;
}

}  // namespace

extern "C" {

TILVAR_DOUBLE_API void tilvar_double_catch(void* jump_buffer) { catcher = static_cast<std::jmp_buf*>(jump_buffer); }

TILVAR_DOUBLE_API void tilvar_double_reset() {
  printed.clear();
  error_id.clear();
  error_text.clear();
}

TILVAR_DOUBLE_API const char* tilvar_double_error_id() { return error_id.c_str(); }
TILVAR_DOUBLE_API const char* tilvar_double_error_text() { return error_text.c_str(); }
TILVAR_DOUBLE_API const char* tilvar_double_printed() { return printed.c_str(); }

TILVAR_DOUBLE_API int mexPrintf(const char* fmt, ...) {
  va_list list;
  va_start(list, fmt);
  const std::string text = format(fmt, list);
  va_end(list);
  printed += text;
  return static_cast<int>(text.size());
}

TILVAR_DOUBLE_API void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...) {
  va_list list;
  va_start(list, fmt);
  error_text = format(fmt, list);
  va_end(list);
  error_id = id;
  if (catcher == nullptr) {
    std::fprintf(stderr, "uncaught error %s: %s\n", id, error_text.c_str());
    std::abort();
  }
  std::longjmp(*catcher, 1);
}

}  // extern "C"
