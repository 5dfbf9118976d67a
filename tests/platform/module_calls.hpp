// The calls the loader makes of one module, built by that module's
// <module>_calls.cpp from the C++ fixtures, with what each must give.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_double.hpp"

namespace tilvar_double {

struct call_case {
  std::string name;
  std::vector<mxArray*> in;  // given to mexFunction; the loader frees them
  // A valid call: the output the host-free filter gives, bit for bit.
  std::vector<double> expected;
  std::size_t rows = 0, cols = 0;
  // A bad call: the identifier of the error it must raise.
  std::string error_id;
  // A call with the wrong input count: the text it must print.
  std::string printed;
};

std::vector<call_case> module_calls();

// Arrays for the calls.
inline mxArray* doubles(std::size_t m, std::size_t n, const double* data) {
  return tilvar_double_array(mxDOUBLE_CLASS, m, n, data);
}
inline mxArray* scalar(double v) { return doubles(1, 1, &v); }
inline mxArray* bytes(std::size_t m, std::size_t n, const unsigned char* data) {
  return tilvar_double_array(mxUINT8_CLASS, m, n, data);
}

// A valid call of a module on a fixture: the arguments, with the noise map
// appended when there is one, and the output that run(view, estimate) gives,
// `view` being the filter's view of the fixture with that map.
template <class Inputs, class View, class Run>
call_case valid_call(const char* name, const Inputs& in, std::vector<mxArray*> arguments, View view,
                     const std::vector<double>* map, Run run) {
  call_case c;
  c.name = name;
  c.in = std::move(arguments);
  if (map != nullptr) {
    c.in.push_back(doubles(in.rows, in.cols, map->data()));
    view.noise_sigma_map = map->data();
  }
  c.rows = static_cast<std::size_t>(in.rows);
  c.cols = static_cast<std::size_t>(in.cols);
  c.expected.resize(c.rows * c.cols);
  run(view, c.expected.data());
  return c;
}

// A column of cells, cell i holding an m_i x n_i array made by `make`.
template <class Cells, class Make>
mxArray* cell_column(const Cells& cells, Make make) {
  mxArray* c = tilvar_double_cell(cells.size(), 1);
  for (std::size_t i = 0; i < cells.size(); ++i) tilvar_double_set_cell(c, i, make(cells[i]));
  return c;
}

}  // namespace tilvar_double
