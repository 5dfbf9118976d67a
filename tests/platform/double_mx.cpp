// The matrix library of the host double: full real arrays of one class, and cell
// arrays, with as much behaviour as the modules rely on.
#include <cstdlib>
#include <cstring>

#include "platform/host_double.hpp"

// The header of every array: its class, its m x n size and one heap block holding the elements.
struct mxArray_tag {
  mxClassID id;
  std::size_t m, n;
  void* data;         // m*n elements of the class, or m*n cell pointers
};

namespace {

// Bytes per element. Cells hold pointers, and every class not listed (uint8, int8, logical, ...)
// falls to one byte.
std::size_t element_size(mxClassID id) {
  switch (id) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    case mxCELL_CLASS: return sizeof(mxArray*);
    default: return 1;
  }
}

// Allocates the header and zero-filled data. An empty array (m*n = 0) still gets a block of one
// element, so its data pointer is not null.
mxArray* make(mxClassID id, std::size_t m, std::size_t n) {
  mxArray* a = static_cast<mxArray*>(std::malloc(sizeof(mxArray)));
  a->id = id;
  a->m = m;
  a->n = n;
  a->data = std::calloc(m * n == 0 ? 1 : m * n, element_size(id));
  return a;
}

}  // namespace

extern "C" {

// Copies m*n elements of the class's size. With null data the elements stay zero from calloc.
TILVAR_DOUBLE_API mxArray* tilvar_double_array(mxClassID id, std::size_t m, std::size_t n, const void* data) {
  mxArray* a = make(id, m, n);
  if (data != nullptr) std::memcpy(a->data, data, m * n * element_size(id));
  return a;
}

// The cells start zeroed, which mxDestroyArray skips as null, so an unset cell can be destroyed.
TILVAR_DOUBLE_API mxArray* tilvar_double_cell(std::size_t m, std::size_t n) { return make(mxCELL_CLASS, m, n); }

// The index is not checked here, and a value already in that cell is overwritten without being
// freed.
TILVAR_DOUBLE_API void tilvar_double_set_cell(mxArray* cell, std::size_t index, mxArray* value) {
  static_cast<mxArray**>(cell->data)[index] = value;
}

TILVAR_DOUBLE_API void* mxGetData(const mxArray* a) { return a->data; }
// Yields null for any array that is not of the double class.
TILVAR_DOUBLE_API double* mxGetPr(const mxArray* a) {
  return a->id == mxDOUBLE_CLASS ? static_cast<double*>(a->data) : nullptr;
}
TILVAR_DOUBLE_API std::size_t mxGetM(const mxArray* a) { return a->m; }
TILVAR_DOUBLE_API std::size_t mxGetN(const mxArray* a) { return a->n; }
TILVAR_DOUBLE_API std::size_t mxGetNumberOfElements(const mxArray* a) { return a->m * a->n; }
TILVAR_DOUBLE_API mxClassID mxGetClassID(const mxArray* a) { return a->id; }

// Only the classes listed here have names; every other class reads "unknown".
TILVAR_DOUBLE_API const char* mxGetClassName(const mxArray* a) {
  switch (a->id) {
    case mxCELL_CLASS: return "cell";
    case mxLOGICAL_CLASS: return "logical";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT32_CLASS: return "int32";
    default: return "unknown";
  }
}

TILVAR_DOUBLE_API bool mxIsDouble(const mxArray* a) { return a->id == mxDOUBLE_CLASS; }
// Every array made here is full and real, so both of these are constant.
TILVAR_DOUBLE_API bool mxIsSparse(const mxArray*) { return false; }
TILVAR_DOUBLE_API bool mxIsComplex(const mxArray*) { return false; }
TILVAR_DOUBLE_API bool mxIsCell(const mxArray* a) { return a->id == mxCELL_CLASS; }

// Aborts on anything but a cell array or on an index outside its m*n cells, rather than returning
// null.
TILVAR_DOUBLE_API mxArray* mxGetCell(const mxArray* cell, mwIndex index) {
  if (cell->id != mxCELL_CLASS || index < 0 || static_cast<std::size_t>(index) >= cell->m * cell->n)
    std::abort();  // a module that asks for a cell it did not check is broken
  return static_cast<mxArray* const*>(cell->data)[index];
}

// Only real matrices with nonnegative sizes are made; any other request aborts.
TILVAR_DOUBLE_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  if (m < 0 || n < 0 || complexity != mxREAL) std::abort();
  return make(mxDOUBLE_CLASS, static_cast<std::size_t>(m), static_cast<std::size_t>(n));
}

// Destroying a cell array also destroys every array set in it, which is how the loader frees
// nested inputs.
TILVAR_DOUBLE_API void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  if (a->id == mxCELL_CLASS)
    for (std::size_t i = 0; i < a->m * a->n; ++i) mxDestroyArray(static_cast<mxArray**>(a->data)[i]);
  std::free(a->data);
  std::free(a);
}

}  // extern "C"
