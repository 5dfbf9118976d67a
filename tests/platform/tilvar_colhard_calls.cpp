// tilvar_colhard's calls for the loader: valid calls on realistic fixtures
// (a size-specialised routine on a grid of 32, the run-time sizes on a grid
// of 33), a pixel order of the wrong class, and a wrong count.
#include <cstdint>
#include <vector>

#include "fixtures/realistic.hpp"
#include "platform/coloured_calls.hpp"
#include "tilvar_colhard/colhard_filter.hpp"

namespace {

using namespace tilvar_double;

template <class Size>
call_case valid(const char* name, Size sz, const tilvar_fixture::colhard_inputs& in) {
  call_case c;
  c.name = name;
  c.in = coloured_arguments(in);
  c.in.push_back(doubles(in.factors.size(), 1, in.factors.data()));
  c.in.push_back(scalar(in.h_max));
  c.in.push_back(scalar(coverage_limit));
  c.rows = static_cast<std::size_t>(in.rows);
  c.cols = static_cast<std::size_t>(in.cols);
  c.expected.resize(c.rows * c.cols);
  bool allocated = false;
  tilvar::run_colhard_filter(sz, in.call(coverage_limit), c.expected.data(), &allocated);
  return c;
}

}  // namespace

std::vector<call_case> tilvar_double::module_calls() {
  std::vector<call_case> calls;
  const tilvar_fixture::colhard_inputs h6 = tilvar_fixture::make_colhard_inputs(18, 20, 6);
  calls.push_back(valid("h_max 6, grid 32", tilvar::fixed_size<6>{}, h6));
  const tilvar_fixture::colhard_inputs h3 = tilvar_fixture::make_colhard_inputs(14, 12, 3, 33);
  calls.push_back(valid("h_max 3, grid 33", tilvar::runtime_size(3), h3));

  call_case bad = valid("pixel order of class double", tilvar::runtime_size(3), h3);
  mxDestroyArray(bad.in[9]);
  const std::vector<double> order(h3.order.begin(), h3.order.end());
  bad.in[9] = doubles(order.size(), 1, order.data());
  bad.expected.clear();
  bad.error_id = "tilvar:tilvar_colhard:wrongClass";
  calls.push_back(bad);

  call_case count = valid("14 inputs", tilvar::runtime_size(3), h3);
  mxDestroyArray(count.in.back());
  count.in.pop_back();
  count.expected.clear();
  count.error_id = "tilvar:tilvar_colhard:inputCount";
  calls.push_back(count);
  return calls;
}
