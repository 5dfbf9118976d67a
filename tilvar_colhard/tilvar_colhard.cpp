// tilvar_colhard: removes noise of a known power spectrum from a greyscale
// image by hard thresholding in the shape-adaptive DCT domain, every
// coefficient against its own noise level.
//
//   estimate = tilvar_colhard(scale_set, scale_indices, dct_matrices,
//                             sector_masks, ignored, ignored, dft_size,
//                             noise_psd, noisy_image, pixel_order_and_keys,
//                             noise_sigma, ignored, threshold_factors, h_max,
//                             max_coverage)
#include <cstddef>
#include <cstdint>

#include "shared/host.hpp"
#include "shared/host_args.hpp"
#include "shared/host_dispatch.hpp"
#include "shared/host_runner.hpp"
#include "shared/sizes.hpp"
#include "tilvar_colhard/colhard_filter.hpp"
#include "tilvar_colhard/coloured_host.hpp"

namespace {

using tilvar::fixed_size;
using tilvar::runtime_size;
namespace host = tilvar::host;

constexpr const char* module_name = "tilvar_colhard";
constexpr int input_count = 15;

// Argument positions (0-based).
enum : int {
  arg_threshold_factors = 12,
  arg_h_max = 13,
  arg_max_coverage = 14,
};

constexpr host::coloured_args positions{
    /*scale_set=*/0, /*scale_indices=*/1, /*dct_matrices=*/2, /*sector_masks=*/3,
    /*dft_size=*/6, /*noise_psd=*/7, /*noisy_image=*/8, /*pixel_order=*/9,
    /*noise_sigma=*/10, arg_max_coverage, /*pilot_image=*/-1};

// Reads and checks every input, then filters with the size policy `sz`.
template <class Size>
void run_call(Size sz, mxArray* out[], int count, const mxArray* in[]) {
  const host::call_args a{module_name, count, in};
  tilvar::colhard_call call{};
  const host::run_inputs inputs = host::read_coloured_call(a, positions, sz.h_max(), &call.frame);
  call.threshold_factors =
      host::doubles(a, arg_threshold_factors, "threshold_factors", 0, "one per shape size");
  call.factor_count = mxGetNumberOfElements(in[arg_threshold_factors]);

  // Everything the filter reads is checked. Only a shape larger than the
  // factor table can stop the filter, and it can only be seen in the loop.
  host::run_filter(
      a, sz, call.frame, inputs, out,
      [&](tilvar::arena& ar) { return tilvar::carve_coloured_scratch(ar, sz, call.frame); },
      [&](const tilvar::coloured_scratch& s, double* estimate) {
        return tilvar::colhard_filter(sz, call, s, estimate);
      },
      [&](const tilvar::filter_status& status) {
        host::fail(a, "tooSmall",
                   "threshold_factors (argument %d) must hold an entry for every shape size; a "
                   "shape of %d pixels met %zu entries.",
                   arg_threshold_factors + 1, static_cast<int>(status.shape_size),
                   call.factor_count);
      });
}

}  // namespace

// The size-specialised routines: the whole call with h_max a constant.
void mexFunction_h4(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<4>{}, o, n, i); }
void mexFunction_h5(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<5>{}, o, n, i); }
void mexFunction_h6(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<6>{}, o, n, i); }
void mexFunction_h7(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<7>{}, o, n, i); }
void mexFunction_h8(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<8>{}, o, n, i); }
void mexFunction_h9(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<9>{}, o, n, i); }
void mexFunction_h10(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<10>{}, o, n, i); }
void mexFunction_h11(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<11>{}, o, n, i); }
void mexFunction_h12(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<12>{}, o, n, i); }

extern "C" TILVAR_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                          const mxArray* prhs[]) {
  const host::call_args a{module_name, nrhs, prhs};
  host::require_input_count(a, input_count);
  static constexpr host::routine specialised[] = {
      mexFunction_h4, mexFunction_h5, mexFunction_h6, mexFunction_h7, mexFunction_h8,
      mexFunction_h9, mexFunction_h10, mexFunction_h11, mexFunction_h12};
  const std::int32_t h_max = host::rounded(a, arg_h_max, "h_max", 1, host::h_max_limit);
  host::dispatch_size<4, 12>(specialised, run_call<runtime_size>, h_max, nlhs, plhs, nrhs, prhs);
}
