// tilvar_hard's calls for the loader: two valid calls on realistic fixtures
// (a size-specialised routine with 13 inputs, the run-time sizes with the
// noise map as input 14), an argument of the wrong class, and a wrong count.
#include <cstdint>
#include <vector>

#include "fixtures/realistic.hpp"
#include "platform/module_calls.hpp"
#include "tilvar_hard/hard_filter.hpp"

namespace {

using namespace tilvar_double;

// 1 << 20 is 1048576; the same value goes into the argument list and into in.call, so the expected
// run and the loader agree.
constexpr std::int32_t coverage_limit = 1 << 20;

// Builds the thirteen arguments in loader order: scale_indices as uint8 rows x 8*cols at index 2,
// h_max at 3, the masks as f x f byte cells, an empty 0 x 0 double at 6, the DCT cells, the scale
// set as a row, the coverage limit at 10, the factors as a column, and the proportional flag as 1
// or 0 at 12.
std::vector<mxArray*> arguments(const tilvar_fixture::hard_inputs& in, bool proportional) {
  const std::size_t f = in.dct.size();
  std::size_t n = 0;  // cell n-1 of dct_matrices is n x n
  return {
      scalar(in.rows),
      scalar(in.cols),
      bytes(in.rows, in.cols * std::size_t{8}, in.indices.data()),
      scalar(in.h_max),
      cell_column(in.masks, [f](const std::vector<std::uint8_t>& m) { return bytes(f, f, m.data()); }),
      doubles(in.rows, in.cols, in.noisy.data()),
      doubles(0, 0, nullptr),
      scalar(in.sigma),
      cell_column(in.dct, [&n](const std::vector<double>& T) { ++n; return doubles(n, n, T.data()); }),
      doubles(1, in.set.size(), in.set.data()),
      scalar(coverage_limit),
      doubles(in.factors.size(), 1, in.factors.data()),
      scalar(proportional ? 1.0 : 0.0),
  };
}

template <class Size>
call_case valid(const char* name, Size sz, const tilvar_fixture::hard_inputs& in, bool proportional,
                const std::vector<double>* map) {
  // valid_call receives the argument list, the matching call view, the optional noise map and a
  // lambda that runs the filter to fill the expected estimate.
  return valid_call(name, in, arguments(in, proportional), in.call(coverage_limit, proportional),
                    map, [sz](const tilvar::hard_call& view, double* estimate) {
                      tilvar::run_hard_filter<Size, false>(sz, view, estimate);
                    });
}

}  // namespace

std::vector<call_case> tilvar_double::module_calls() {
  std::vector<call_case> calls;
  const tilvar_fixture::hard_inputs h8 = tilvar_fixture::make_hard_inputs(40, 48, 8);
  calls.push_back(valid("h_max 8, 13 inputs", tilvar::fixed_size<8>{}, h8, true, nullptr));

  const tilvar_fixture::hard_inputs h5 = tilvar_fixture::make_hard_inputs(33, 29, 5);
  std::vector<double> map(h5.noisy.size());
  // Each map value is sigma scaled by 0.5 + (j % 7) / 6, cycling from 0.5 sigma at j % 7 == 0 to
  // 1.5 sigma at 6; j = 3 gives sigma itself.
  for (std::size_t j = 0; j < map.size(); ++j) map[j] = h5.sigma * (0.5 + (j % 7) / 6.0);
  calls.push_back(valid("h_max 5, 14 inputs with a noise map", tilvar::runtime_size(5), h5, false, &map));

  call_case bad;
  bad.name = "scale_indices of class double";
  bad.in = arguments(h5, true);
  // The uint8 scale_indices at index 2 is freed and replaced by a double array of the same shape
  // and values, so only the class is wrong.
  mxDestroyArray(bad.in[2]);
  const std::vector<double> indices(h5.indices.begin(), h5.indices.end());
  bad.in[2] = doubles(h5.rows, h5.cols * std::size_t{8}, indices.data());
  bad.error_id = "tilvar:tilvar_hard:wrongClass";
  calls.push_back(bad);

  call_case count;
  count.name = "12 inputs";
  count.in = arguments(h5, true);
  // Dropping the proportional flag leaves twelve inputs.
  mxDestroyArray(count.in.back());
  count.in.pop_back();
  // This case expects printed text rather than an error identifier, so no error_id is set.
  count.printed = "Ooops. The mex function is called with 12 arguments, whilst there must be 13 or 14!\n";
  calls.push_back(count);
  return calls;
}
