// tilvar_shrink's calls for the loader: two valid calls on realistic
// fixtures (a size-specialised routine with 9 inputs, the run-time sizes
// with the noise map as input 10), an argument of the wrong class, and a
// wrong count.
#include <cstdint>
#include <vector>

#include "fixtures/realistic.hpp"
#include "platform/module_calls.hpp"
#include "tilvar_shrink/shrink_filter.hpp"

namespace {

using namespace tilvar_double;

// 1 << 20 is 1048576, passed both as argument 7 and into shrink_call, so the loader and the
// expected run agree.
constexpr std::int32_t coverage_limit = 1 << 20;

// Builds the nine arguments in loader order: uint8 scale_indices rows x 8*cols, f x f byte mask
// cells, the noisy image, sigma, DCT cells with cell n-1 of size n x n, the scale set as a row,
// the pilot at index 6, the coverage limit at 7 and the proportional flag as 1 or 0 at 8.
std::vector<mxArray*> arguments(const tilvar_fixture::shrink_inputs& in, bool proportional) {
  const std::size_t f = in.dct.size();
  std::size_t n = 0;  // cell n-1 of dct_matrices is n x n
  return {
      bytes(in.rows, in.cols * std::size_t{8}, in.indices.data()),
      cell_column(in.masks, [f](const std::vector<std::uint8_t>& m) { return bytes(f, f, m.data()); }),
      doubles(in.rows, in.cols, in.noisy.data()),
      scalar(in.sigma),
      cell_column(in.dct, [&n](const std::vector<double>& T) { ++n; return doubles(n, n, T.data()); }),
      doubles(1, in.set.size(), in.set.data()),
      doubles(in.rows, in.cols, in.pilot.data()),
      scalar(coverage_limit),
      scalar(proportional ? 1.0 : 0.0),
  };
}

template <class Size>
call_case valid(const char* name, Size sz, const tilvar_fixture::shrink_inputs& in, bool proportional,
                const std::vector<double>* map) {
  // The expected estimate comes from running the shrink filter on in.shrink_call with the same
  // limit and flag; the noise map, when given, becomes argument 9.
  return valid_call(name, in, arguments(in, proportional), in.shrink_call(coverage_limit, proportional),
                    map, [sz](const tilvar::shrink_call& view, double* estimate) {
                      tilvar::run_shrink_filter<Size, false>(sz, view, estimate);
                    });
}

}  // namespace

std::vector<call_case> tilvar_double::module_calls() {
  std::vector<call_case> calls;
  const tilvar_fixture::shrink_inputs h8 = tilvar_fixture::make_shrink_inputs(40, 48, 8);
  calls.push_back(valid("h_max 8, 9 inputs", tilvar::fixed_size<8>{}, h8, true, nullptr));

  const tilvar_fixture::shrink_inputs h4 = tilvar_fixture::make_shrink_inputs(33, 29, 4);
  std::vector<double> map(h4.noisy.size());
  // Map values cycle from 0.5 sigma to 1.5 sigma with j % 7; for example j = 6 gives 1.5 sigma.
  for (std::size_t j = 0; j < map.size(); ++j) map[j] = h4.sigma * (0.5 + (j % 7) / 6.0);
  calls.push_back(valid("h_max 4, 10 inputs with a noise map", tilvar::runtime_size(4),
                        h4, false, &map));

  call_case bad;
  bad.name = "pilot_image of class uint8";
  bad.in = arguments(h4, true);
  // The double pilot at index 6 is freed and replaced by a uint8 array of ones of the same shape,
  // so only its class differs.
  mxDestroyArray(bad.in[6]);
  const std::vector<unsigned char> pilot(h4.pilot.size(), 1);
  bad.in[6] = bytes(h4.rows, h4.cols, pilot.data());
  bad.error_id = "tilvar:tilvar_shrink:wrongClass";
  calls.push_back(bad);

  call_case count;
  count.name = "7 inputs";
  count.in = arguments(h4, true);
  // Two pops remove the proportional flag and the coverage limit, leaving seven of the nine
  // inputs.
  for (int k = 0; k < 2; ++k) {
    mxDestroyArray(count.in.back());
    count.in.pop_back();
  }
  count.printed =
      "Ooops. The mex function is called with 7 arguments, whilst there must be either 9 or 10!\n";
  calls.push_back(count);
  return calls;
}
