// The host's C API as the modules call it, for builds that have no host
// headers at hand (the shipped Linux, Windows and cross builds): only the
// functions and types the modules use, declared as MATLAB's published C API
// has them with 32-bit array dimensions (mwSize and mwIndex are int).
//
// With those dimensions the host exports the cell and matrix constructors
// under their compatible names, mxGetCell_700 and mxCreateDoubleMatrix_700;
// the Windows x86 host has only the plain names. The source calls the plain
// names everywhere and the mapping happens here, once per platform.
#pragma once

#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;
typedef int mwSize;
typedef int mwIndex;

// The host's class numbering (part of its binary interface).
typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

#if !(defined(_WIN32) && !defined(_WIN64))
#define mxGetCell mxGetCell_700
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
#endif

// libmx
void* mxGetData(const mxArray* a);
double* mxGetPr(const mxArray* a);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsCell(const mxArray* a);
mxArray* mxGetCell(const mxArray* cell, mwIndex index);
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
void mxDestroyArray(mxArray* a);

// libmex
int mexPrintf(const char* format, ...);
void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

}  // extern "C"
