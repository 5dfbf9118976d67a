// tilvar_shrink: refines a noisy greyscale image with a pilot estimate (for
// instance tilvar_hard's result) by empirical Wiener shrinkage in the
// shape-adaptive DCT domain.
//
//   estimate = tilvar_shrink(scale_indices, sector_masks, noisy_image,
//                            noise_sigma, dct_matrices, scale_set,
//                            pilot_image, max_coverage,
//                            use_proportional_alignment [, noise_sigma_map])
//
// h_max is the largest window length of scale_set. Built with
// TILVAR_EARLIER_ARGS, the module takes the earlier argument list: the first
// eight arguments, use_proportional_alignment optional (proportional
// alignment when absent), no noise_sigma_map.
#include <cstddef>
#include <cstdint>

#include "shared/host.hpp"
#include "shared/host_args.hpp"
#include "shared/host_checks.hpp"
#include "shared/host_dispatch.hpp"
#include "shared/host_runner.hpp"
#include "shared/scratch.hpp"
#include "shared/sizes.hpp"
#include "tilvar_shrink/shrink_filter.hpp"

namespace {

using tilvar::fixed_size;
using tilvar::runtime_size;
namespace host = tilvar::host;

#if defined(TILVAR_EARLIER_ARGS)
// The earlier list takes eight or nine inputs. The same flag picks which shrink_filter body
// run_call instantiates and whether noise_sigma_map is read.
constexpr bool earlier_args = true;
constexpr int min_inputs = 8;
constexpr int max_inputs = 9;
constexpr const char* count_message =
    "Ooops. The mex function is called with %d arguments, whilst there must be either 8 or 9!\n";
#else
// The current list takes nine or ten inputs, so positions 0 to 8, alignment included, are required
// and only arg_noise_sigma_map at position 9 may be left out.
constexpr bool earlier_args = false;
constexpr int min_inputs = 9;
constexpr int max_inputs = 10;
constexpr const char* count_message =
    "Ooops. The mex function is called with %d arguments, whilst there must be either 9 or 10!\n";
#endif

// Argument positions (0-based).
enum : int {
  arg_scale_indices = 0,
  arg_sector_masks = 1,
  arg_noisy_image = 2,
  arg_noise_sigma = 3,
  arg_dct_matrices = 4,
  arg_scale_set = 5,
  arg_pilot_image = 6,
  arg_max_coverage = 7,
  arg_alignment = 8,
  arg_noise_sigma_map = 9,
};

// These position sets let the shared host helpers read the scale set, masks, coverage, alignment
// and sigma map at this module's indices.
constexpr host::pixel_args pixel_positions{arg_scale_indices, arg_scale_set, arg_sector_masks};
constexpr host::white_noise_args white_noise_positions{arg_scale_set, arg_max_coverage, arg_alignment,
                                                       arg_noise_sigma_map};

// mexFunction calls this once to choose the routine, and run_call calls it again, so both read
// h_max from scale_set the same way.
std::int32_t read_h_max(const host::call_args& a) {
  return host::largest_window_length(a, arg_scale_set);
}

// Reads and checks every input, then filters with the size policy `sz`.
template <class Size>
void run_call(Size sz, mxArray* out[], int count, const mxArray* in[]) {
  const host::call_args a{"tilvar_shrink", count, in};
  tilvar::shrink_call call{};
  call.h_max = read_h_max(a);
  const host::image_arg noisy = host::image(a, arg_noisy_image, "noisy_image");
  call.rows = noisy.rows;
  call.cols = noisy.cols;
  call.noisy_image = noisy.data;
  // P is computed in size_t so the length checks below do not overflow int. For example, a 512x512
  // image gives P = 262144, so scale_indices must hold 2097152 bytes.
  const std::size_t P = static_cast<std::size_t>(call.rows) * static_cast<std::size_t>(call.cols);
  // The DCT matrices are checked against f, the side reported by the size policy.
  const std::size_t f = static_cast<std::size_t>(sz.side());

  // scale_indices holds eight bytes per pixel, one for each of the eight direction lengths that
  // are read per pixel.
  call.scale_indices = host::uint8s(a, arg_scale_indices, "scale_indices", 8 * P, "M*N*8");
  call.noise_sigma = host::scalar(a, arg_noise_sigma, "noise_sigma");
  const mxArray* dct = host::dct_matrices(a, arg_dct_matrices, f);
  call.pilot_image = host::doubles(a, arg_pilot_image, "pilot_image", P, "M*N");
  // Passing !earlier_args tells the reader whether the current list's extra argument,
  // noise_sigma_map, may be present.
  host::read_white_noise_args(a, white_noise_positions, !earlier_args, P, call);
  const mxArray* masks = host::cells(a, arg_sector_masks, "sector_masks");
  // This check comes last because it tests each pixel against both the filled call and the masks,
  // and those are only complete at this point.
  host::check_white_noise_pixels(a, pixel_positions, call, masks);

  // The first callback carves the shrink scratch from the arena. The second runs the filter on
  // that scratch into the output estimate. Both capture sz and call by reference.
  host::run_filter(
      a, sz, call, host::run_inputs{dct, masks, 0}, out,
      [&](tilvar::arena& ar) { return tilvar::carve_shrink_scratch(ar, sz, call); },
      [&](const auto& scratch, double* estimate) {
        tilvar::shrink_filter<Size, earlier_args>(sz, call, scratch, estimate);
      });
}

}  // namespace

// The size-specialised routines: the whole call with h_max a constant.
void tilvar_shrink_5(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<5>{}, o, n, i); }
// The number of outputs is ignored here, and each routine differs only in the fixed size it
// passes.
void tilvar_shrink_6(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<6>{}, o, n, i); }
void tilvar_shrink_7(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<7>{}, o, n, i); }
void tilvar_shrink_8(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<8>{}, o, n, i); }
void tilvar_shrink_9(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<9>{}, o, n, i); }
void tilvar_shrink_10(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<10>{}, o, n, i); }
void tilvar_shrink_11(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<11>{}, o, n, i); }
void tilvar_shrink_12(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<12>{}, o, n, i); }
void tilvar_shrink_13(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<13>{}, o, n, i); }
void tilvar_shrink_14(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<14>{}, o, n, i); }
void tilvar_shrink_15(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<15>{}, o, n, i); }
void tilvar_shrink_16(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<16>{}, o, n, i); }
void tilvar_shrink_17(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<17>{}, o, n, i); }
void tilvar_shrink_18(int, mxArray* o[], int n, const mxArray* i[]) { run_call(fixed_size<18>{}, o, n, i); }

extern "C" TILVAR_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                          const mxArray* prhs[]) {
  // A wrong argument count prints the message and returns before any argument is read, leaving
  // every output unset.
  if (nrhs < min_inputs || nrhs > max_inputs) {
    mexPrintf(count_message, nrhs);
    return;
  }
  // Entry i is the routine for h_max = 5 + i, so the fourteen entries cover h_max from 5 to 18.
  static constexpr host::routine specialised[] = {
      tilvar_shrink_5,  tilvar_shrink_6,  tilvar_shrink_7,  tilvar_shrink_8,  tilvar_shrink_9,
      tilvar_shrink_10, tilvar_shrink_11, tilvar_shrink_12, tilvar_shrink_13, tilvar_shrink_14,
      tilvar_shrink_15, tilvar_shrink_16, tilvar_shrink_17, tilvar_shrink_18};
  const std::int32_t h_max = read_h_max(host::call_args{"tilvar_shrink", nrhs, prhs});
  // dispatch_size gets the specialised table, run_call<runtime_size> as the general route, and
  // h_max to choose between them. The choice uses the specialised bounds from shrink_filter.hpp.
  host::dispatch_size<tilvar::shrink_first_specialised, tilvar::shrink_last_specialised>(
      specialised, run_call<runtime_size>, h_max, nlhs, plhs, nrhs, prhs);
}
