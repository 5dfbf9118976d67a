// tilvar_colshrink's calls for the loader: valid calls on realistic
// fixtures with tilvar_colhard's result as the pilot (a size-specialised
// routine on a grid of 32, the run-time sizes on a grid of 33), a pilot of
// the wrong size, and a wrong count.
#include <cstdint>
#include <vector>

#include "fixtures/realistic.hpp"
#include "platform/coloured_calls.hpp"
#include "tilvar_colhard/colhard_filter.hpp"
#include "tilvar_colshrink/colshrink_filter.hpp"

namespace {

using namespace tilvar_double;

// The same factor goes to the loader as argument 14 and into the colshrink_call that produces the
// expected output, so both sides see one value.
constexpr double wiener_factor = 1.25;

template <class Size>
call_case valid(const char* name, Size sz, const tilvar_fixture::colhard_inputs& in) {
  // The pilot is tilvar_colhard's own output on the same fixture and coverage limit, so the valid
  // calls exercise tilvar_colshrink on the pilot it is meant to follow.
  std::vector<double> pilot(in.noisy.size());
  bool allocated = false;
  tilvar::run_colhard_filter(sz, in.call(coverage_limit), pilot.data(), &allocated);
  call_case c;
  c.name = name;
  c.in = coloured_arguments(in);
  c.in.push_back(scalar(in.h_max));
  // With the twelve coloured arguments first, the pilot lands at index 13, after h_max at 12;
  // wiener_factor and coverage_limit follow, making sixteen inputs.
  c.in.push_back(doubles(in.rows, in.cols, pilot.data()));
  c.in.push_back(scalar(wiener_factor));
  c.in.push_back(scalar(coverage_limit));
  c.rows = static_cast<std::size_t>(in.rows);
  c.cols = static_cast<std::size_t>(in.cols);
  c.expected.resize(c.rows * c.cols);
  // The frame is copied from the tilvar_colhard call and only its pilot pointer is replaced, so
  // every other field matches the loader's arguments.
  tilvar::colshrink_call call{in.call(coverage_limit).frame, wiener_factor};
  call.frame.pilot_image = pilot.data();
  tilvar::run_colshrink_filter(sz, call, c.expected.data());
  return c;
}

}  // namespace

std::vector<call_case> tilvar_double::module_calls() {
  std::vector<call_case> calls;
  const tilvar_fixture::colhard_inputs h6 = tilvar_fixture::make_colhard_inputs(18, 20, 6);
  calls.push_back(valid("h_max 6, grid 32", tilvar::fixed_size<6>{}, h6));
  const tilvar_fixture::colhard_inputs h3 = tilvar_fixture::make_colhard_inputs(14, 12, 3, 33);
  calls.push_back(valid("h_max 3, grid 33", tilvar::runtime_size(3), h3));

  call_case bad = valid("a pilot one row short", tilvar::runtime_size(3), h3);
  // The pilot at index 13 is freed before its slot is overwritten with the short array.
  mxDestroyArray(bad.in[13]);
  // Dropping the last cols values of the column-major noisy image leaves (rows - 1) x cols values,
  // one row short.
  const std::vector<double> pilot(h3.noisy.begin(), h3.noisy.end() - h3.cols);
  bad.in[13] = doubles(h3.rows - 1, h3.cols, pilot.data());
  // This call is expected to fail with the identifier below, so it keeps no expected output.
  bad.expected.clear();
  bad.error_id = "tilvar:tilvar_colshrink:tooSmall";
  calls.push_back(bad);

  call_case count = valid("15 inputs", tilvar::runtime_size(3), h3);
  // Removing the last argument, coverage_limit, leaves fifteen of the sixteen inputs.
  mxDestroyArray(count.in.back());
  count.in.pop_back();
  count.expected.clear();
  count.error_id = "tilvar:tilvar_colshrink:inputCount";
  calls.push_back(count);
  return calls;
}
