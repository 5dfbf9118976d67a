// tilvar_colshrink: refines an estimate of an image whose noise has a known
// power spectrum by Wiener shrinkage in the shape-adaptive DCT domain, the
// weights steered by a pilot estimate (usually tilvar_colhard's result).
//
//   estimate = tilvar_colshrink(scale_set, scale_indices, dct_matrices,
//                               sector_masks, ignored, ignored, dft_size,
//                               noise_psd, noisy_image, pixel_order_and_keys,
//                               noise_sigma, ignored, h_max, pilot_image,
//                               wiener_factor, max_coverage)
#include <cstddef>
#include <cstdint>

#include "shared/host.hpp"
#include "shared/host_args.hpp"
#include "shared/host_dispatch.hpp"
#include "shared/host_runner.hpp"
#include "shared/sizes.hpp"
#include "tilvar_colhard/coloured_host.hpp"
#include "tilvar_colshrink/colshrink_filter.hpp"

namespace {

using tilvar::fixed_size;
using tilvar::runtime_size;
namespace host = tilvar::host;

constexpr const char* module_name = "tilvar_colshrink";
constexpr int input_count = 16;

// Argument positions (0-based).
enum : int {
  arg_h_max = 12,
  arg_pilot_image = 13,
  arg_wiener_factor = 14,
  arg_max_coverage = 15,
};

constexpr host::coloured_args positions{
    /*scale_set=*/0, /*scale_indices=*/1, /*dct_matrices=*/2, /*sector_masks=*/3,
    /*dft_size=*/6, /*noise_psd=*/7, /*noisy_image=*/8, /*pixel_order=*/9,
    /*noise_sigma=*/10, arg_max_coverage, arg_pilot_image};

// Reads and checks every input, then filters with the size policy `sz`.
template <class Size>
void run_call(Size sz, mxArray* out[], int count, const mxArray* in[]) {
  const host::call_args a{module_name, count, in};
  tilvar::colshrink_call call{};
  const host::run_inputs inputs = host::read_coloured_call(a, positions, sz.h_max(), &call.frame);
  call.wiener_factor = host::scalar(a, arg_wiener_factor, "wiener_factor");

  // Everything the filter reads is checked: it runs to its end.
  host::run_filter(
      a, sz, call.frame, inputs, out,
      [&](tilvar::arena& ar) { return tilvar::carve_coloured_scratch(ar, sz, call.frame); },
      [&](const tilvar::coloured_scratch& s, double* estimate) {
        return tilvar::colshrink_filter(sz, call, s, estimate);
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

extern "C" TILVAR_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                          const mxArray* prhs[]) {
  const host::call_args a{module_name, nrhs, prhs};
  host::require_input_count(a, input_count);
  static constexpr host::routine specialised[] = {
      mexFunction_h4, mexFunction_h5, mexFunction_h6, mexFunction_h7, mexFunction_h8,
      mexFunction_h9, mexFunction_h10, mexFunction_h11};
  const std::int32_t h_max = host::rounded(a, arg_h_max, "h_max", 1, host::h_max_limit);
  host::dispatch_size<4, 11>(specialised, run_call<runtime_size>, h_max, nlhs, plhs, nrhs, prhs);
}
