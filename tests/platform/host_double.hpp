// A stand-in for the host's matrix and MEX libraries, small enough to read
// in one go: it lets the built modules be loaded and called on platforms
// whose host cannot be installed here. The functions the modules call are
// declared by shared/mex_abi.hpp, under each platform's names; below are the
// double's own, for the loader that builds the calls and reads the results.
#pragma once

#include <cstddef>

#include "shared/mex_abi.hpp"

// What the double's libraries export (every function in them).
#if defined(_WIN32)
#define TILVAR_DOUBLE_API __declspec(dllexport)
#else
#define TILVAR_DOUBLE_API __attribute__((visibility("default")))
#endif

extern "C" {

// libmx: an m x n array of a numeric or logical class, filled from `data`
// (m*n elements of the class's size; null leaves it zero).
mxArray* tilvar_double_array(mxClassID id, std::size_t m, std::size_t n, const void* data);
// libmx: an m x n cell array of unset cells, and the setting of one cell (the
// cell array takes the value over).
mxArray* tilvar_double_cell(std::size_t m, std::size_t n);
void tilvar_double_set_cell(mxArray* cell, std::size_t index, mxArray* value);

// libmex: where mexErrMsgIdAndTxt jumps (a jmp_buf of the caller's; null:
// the error aborts), and what the module reported through libmex since the
// last reset.
void tilvar_double_catch(void* jump_buffer);
void tilvar_double_reset();
const char* tilvar_double_error_id();
const char* tilvar_double_error_text();
const char* tilvar_double_printed();

}  // extern "C"
