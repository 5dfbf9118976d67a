// The first twelve arguments both coloured-noise modules take, from the
// C++ fixtures.
#pragma once

#include <cstdint>
#include <vector>

#include "fixtures/realistic.hpp"
#include "platform/module_calls.hpp"

namespace tilvar_double {

constexpr std::int32_t coverage_limit = 1 << 20;

// Returns the twelve arrays in argument order. The DCT cells get growing sides through the
// captured counter: cell_column makes cell 0 first, so its matrix is 1 x 1, cell 1 is 2 x 2, and
// so on. Every mask cell is f x f, f being the number of DCT matrices.
inline std::vector<mxArray*> coloured_arguments(const tilvar_fixture::colhard_inputs& in) {
  const std::size_t f = in.dct.size();
  // P is the pixel count; the order argument is a uint32 column of 2*P values.
  const std::size_t P = static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(in.cols);
  const std::size_t n = static_cast<std::size_t>(in.dft_size);
  // Raised before each cell is made, so it equals the cell's index plus one.
  std::size_t side = 0;  // cell side-1 of dct_matrices is side x side
  return {
      doubles(1, in.set.size(), in.set.data()),
      bytes(in.rows, in.cols * std::size_t{8}, in.indices.data()),
      cell_column(in.dct, [&side](const std::vector<double>& T) { ++side; return doubles(side, side, T.data()); }),
      cell_column(in.masks, [f](const std::vector<std::uint8_t>& m) { return bytes(f, f, m.data()); }),
      doubles(0, 0, nullptr),
      doubles(0, 0, nullptr),
      scalar(in.dft_size),
      doubles(n, n, in.psd.data()),
      doubles(in.rows, in.cols, in.noisy.data()),
      tilvar_double_array(mxUINT32_CLASS, 2 * P, 1, in.order.data()),
      scalar(in.sigma),
      doubles(0, 0, nullptr),
  };
}

}  // namespace tilvar_double
