// tilvar_hard: removes white noise from a greyscale image by hard thresholding
// in the shape-adaptive DCT domain.
//
//   estimate = tilvar_hard(image_rows, image_cols, scale_indices, h_max,
//                          sector_masks, noisy_image, ignored, noise_sigma,
//                          dct_matrices, scale_set, max_coverage,
//                          threshold_factors, use_proportional_alignment
//                          [, noise_sigma_map])
//
// Built with TILVAR_EARLIER_ARGS, the module takes the earlier argument list:
// the first twelve arguments, use_proportional_alignment optional
// (proportional alignment when absent), no noise_sigma_map.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "shared/host.hpp"
#include "shared/host_args.hpp"
#include "shared/host_checks.hpp"
#include "shared/host_dispatch.hpp"
#include "shared/host_runner.hpp"
#include "shared/scratch.hpp"
#include "shared/sizes.hpp"
#include "tilvar_hard/hard_filter.hpp"

namespace {

using tilvar::fixed_size;
using tilvar::runtime_size;
namespace host = tilvar::host;

#if defined(TILVAR_EARLIER_ARGS)
// The earlier list accepts 12 or 13 arguments, and earlier_args becomes the filter's Earlier
// parameter: the threshold factor then stays in double precision, and exact zeros are neither
// tested nor counted among retained coefficients.
constexpr bool earlier_args = true;
constexpr int min_inputs = 12;
constexpr int max_inputs = 13;
constexpr const char* count_message =
    "Ooops. The mex function is called with %d arguments, whilst there must be either 12 or 13!\n";
#else
// The current list accepts 13 or 14 arguments; the fourteenth, at arg_noise_sigma_map, is the
// optional noise_sigma_map.
constexpr bool earlier_args = false;
constexpr int min_inputs = 13;
constexpr int max_inputs = 14;
constexpr const char* count_message =
    "Ooops. The mex function is called with %d arguments, whilst there must be 13 or 14!\n";
#endif

// Argument positions (0-based).
enum : int {
  // Position 6 has no name, since the call documented above ignores that argument.
  arg_rows = 0,
  arg_cols = 1,
  arg_scale_indices = 2,
  arg_h_max = 3,
  arg_sector_masks = 4,
  arg_noisy_image = 5,
  arg_noise_sigma = 7,
  arg_dct_matrices = 8,
  arg_scale_set = 9,
  arg_max_coverage = 10,
  arg_threshold_factors = 11,
  arg_alignment = 12,
  arg_noise_sigma_map = 13,
};

// These bundles of positions let the shared host helpers find the pixel and white-noise arguments
// shared with other modules.
constexpr host::pixel_args pixel_positions{arg_scale_indices, arg_scale_set, arg_sector_masks};
constexpr host::white_noise_args white_noise_positions{arg_scale_set, arg_max_coverage, arg_alignment,
                                                       arg_noise_sigma_map};

// This is called twice, in mexFunction to choose the routine and in run_call to fill call.h_max,
// with the same bounds so both readings agree.
std::int32_t read_h_max(const host::call_args& a) {
  return host::rounded(a, arg_h_max, "h_max", 1, host::h_max_limit);
}

// Reads and checks every input, then filters with the size policy `sz`.
template <class Size>
void run_call(Size sz, mxArray* out[], int count, const mxArray* in[]) {
  // The name prefixes every message that the host helpers raise for this call.
  const host::call_args a{"tilvar_hard", count, in};
  tilvar::hard_call call{};
  call.h_max = read_h_max(a);
  // A side of 0 passes, so P may be 0.
  call.rows = host::rounded(a, arg_rows, "image_rows", 0, host::image_side_limit);
  call.cols = host::rounded(a, arg_cols, "image_cols", 0, host::image_side_limit);
  // M*N*8 elements of scale_indices must be countable in a size_t (on 32-bit
  // builds too), or no size check below would mean anything.
  const unsigned long long pixels =
      static_cast<unsigned long long>(call.rows) * static_cast<unsigned long long>(call.cols);
  // On a 32-bit build, for example, the limit is 4294967295 / 8 = 536870911, so 23170 x 23170 =
  // 536848900 passes and 23171 x 23171 = 536895241 fails.
  if (pixels > std::numeric_limits<std::size_t>::max() / 8)
    host::fail(a, "outOfRange", "image_rows x image_cols (arguments 1 and 2) is %d x %d, too many "
               "pixels for this build.", static_cast<int>(call.rows), static_cast<int>(call.cols));
  const std::size_t P = static_cast<std::size_t>(pixels);
  // f is passed to the DCT check, and g is the element count required of threshold_factors.
  const std::size_t f = static_cast<std::size_t>(sz.side());
  const std::size_t g = static_cast<std::size_t>(sz.area());

  // 8 * P cannot overflow here because of the check above.
  call.scale_indices = host::uint8s(a, arg_scale_indices, "scale_indices", 8 * P, "M*N*8");
  call.noisy_image = host::doubles(a, arg_noisy_image, "noisy_image", P, "M*N");
  call.noise_sigma = host::scalar(a, arg_noise_sigma, "noise_sigma");
  const mxArray* dct = host::dct_matrices(a, arg_dct_matrices, f);
  call.threshold_factors =
      host::doubles(a, arg_threshold_factors, "threshold_factors", g, "(2*h_max-1)^2");
  // Passed negated, earlier_args tells the reader which argument list applies; this fills the
  // call's scale, coverage, alignment and sigma-map fields.
  host::read_white_noise_args(a, white_noise_positions, !earlier_args, P, call);
  // The masks must be read before the pixel check, which takes them as an argument.
  const mxArray* masks = host::cells(a, arg_sector_masks, "sector_masks");
  host::check_white_noise_pixels(a, pixel_positions, call, masks);

  // The filter runs only after every check above; the carve lambda sizes the scratch block for sz
  // and call.
  host::run_filter(
      a, sz, call, host::run_inputs{dct, masks, 0}, out,
      [&](tilvar::arena& ar) { return tilvar::carve_hard_scratch(ar, sz, call); },
      [&](const auto& scratch, double* estimate) {
        // Earlier also selects hard_threshold's rounding of the factor and how
        // for_each_coefficient treats exact zeros.
        tilvar::hard_filter<Size, earlier_args>(sz, call, scratch, estimate);
      });
}

}  // namespace

// The size-specialised routines: the whole call with h_max a constant.
void tilvar_hard_6(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<6>{}, o, n, i); }
void tilvar_hard_7(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<7>{}, o, n, i); }
void tilvar_hard_8(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<8>{}, o, n, i); }
void tilvar_hard_9(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<9>{}, o, n, i); }
void tilvar_hard_10(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<10>{}, o, n, i); }
void tilvar_hard_11(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<11>{}, o, n, i); }
void tilvar_hard_12(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<12>{}, o, n, i); }
void tilvar_hard_13(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<13>{}, o, n, i); }
void tilvar_hard_14(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<14>{}, o, n, i); }
void tilvar_hard_15(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<15>{}, o, n, i); }
void tilvar_hard_16(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<16>{}, o, n, i); }
void tilvar_hard_17(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<17>{}, o, n, i); }
void tilvar_hard_18(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<18>{}, o, n, i); }
void tilvar_hard_19(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<19>{}, o, n, i); }

extern "C" TILVAR_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                          const mxArray* prhs[]) {
  // A wrong count only prints a message and returns before any argument is read.
  if (nrhs < min_inputs || nrhs > max_inputs) {
    mexPrintf(count_message, nrhs);
    return;
  }
  // The routines are listed in increasing h_max order, from 6 to 19, which matches the range given
  // to dispatch_size.
  static constexpr host::routine specialised[] = {
      tilvar_hard_6,  tilvar_hard_7,  tilvar_hard_8,  tilvar_hard_9,  tilvar_hard_10,
      tilvar_hard_11, tilvar_hard_12, tilvar_hard_13, tilvar_hard_14, tilvar_hard_15,
      tilvar_hard_16, tilvar_hard_17, tilvar_hard_18, tilvar_hard_19};
  // h_max is read with its own call_args so that the routine can be chosen before run_call reads
  // the rest.
  const std::int32_t h_max = read_h_max(host::call_args{"tilvar_hard", nrhs, prhs});
  // An h_max from 6 to 19 picks one of the specialised routines; run_call<runtime_size> is the
  // routine passed for any other value.
  host::dispatch_size<6, 19>(specialised, run_call<runtime_size>, h_max, nlhs, plhs, nrhs, prhs);
}
