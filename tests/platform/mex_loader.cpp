// Loads one built module as its host would (dlopen / LoadLibrary, the host
// double's libraries already in the process), calls its mexFunction with the
// module's cases and checks each: the output bit for bit, the error
// identifier, the printed text.
//
//   mex_loader <module file>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "platform/module_calls.hpp"

namespace {

using mex_function = void (*)(int, mxArray*[], int, const mxArray*[]);

mex_function load(const char* path) {
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) {
    std::fprintf(stderr, "LoadLibrary(%s) failed: error %lu\n", path, GetLastError());
    return nullptr;
  }
  return reinterpret_cast<mex_function>(
      reinterpret_cast<void*>(GetProcAddress(module, "mexFunction")));
#else
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "dlopen(%s) failed: %s\n", path, dlerror());
    return nullptr;
  }
  return reinterpret_cast<mex_function>(dlsym(module, "mexFunction"));
#endif
}

std::jmp_buf on_error;

// Runs one call; true when the module raised an error.
bool call(mex_function entry, mxArray** out, const tilvar_double::call_case& c) {
  tilvar_double_reset();
  tilvar_double_catch(&on_error);
  if (setjmp(on_error) != 0) return true;
  entry(1, out, static_cast<int>(c.in.size()), const_cast<const mxArray**>(c.in.data()));
  return false;
}

// What is wrong with the outcome of case `c`, or "" when nothing is.
std::string judge(const tilvar_double::call_case& c, bool raised, const mxArray* out) {
  const std::string id = tilvar_double_error_id(), printed = tilvar_double_printed();
  if (!c.error_id.empty()) {
    if (!raised) return "no error raised";
    if (id != c.error_id) return "error " + id + " (" + tilvar_double_error_text() + ")";
    return out == nullptr ? "" : "output slot 0 written";
  }
  if (raised) return "error " + id + ": " + tilvar_double_error_text();
  if (!c.printed.empty()) {
    if (printed != c.printed) return "printed \"" + printed + "\"";
    return out == nullptr ? "" : "output slot 0 written";
  }
  if (!printed.empty()) return "printed \"" + printed + "\"";
  if (out == nullptr) return "no output";
  if (mxGetClassID(out) != mxDOUBLE_CLASS || mxGetM(out) != c.rows || mxGetN(out) != c.cols)
    return "output of the wrong class or size";
  if (std::memcmp(mxGetPr(out), c.expected.data(), c.expected.size() * sizeof(double)) != 0)
    return "output differs from the host-free filter";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mex_loader <module file>\n");
    return 2;
  }
  const mex_function entry = load(argv[1]);
  if (entry == nullptr) {
    std::fprintf(stderr, "%s: no mexFunction\n", argv[1]);
    return 1;
  }
  int passed = 0, failed = 0;
  for (const tilvar_double::call_case& c : tilvar_double::module_calls()) {
    mxArray* out[1] = {nullptr};
    const bool raised = call(entry, out, c);
    const std::string fault = judge(c, raised, out[0]);
    std::printf("%s %s%s%s\n", fault.empty() ? "ok  " : "FAIL", c.name.c_str(),
                fault.empty() ? "" : ": ", fault.c_str());
    ++(fault.empty() ? passed : failed);
    mxDestroyArray(out[0]);
    for (mxArray* a : c.in) mxDestroyArray(a);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
