// The half-spectrum transform as the coloured-noise modules run it: one
// zero-padded basis image per nonzero coefficient. The unrolled kernels at
// n = 32 against the table evaluation at the same size, and the table at the
// neighbouring sides the modules also meet.
#include <cmath>
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "dft/dft2_half.hpp"

namespace {

// A separable DCT-like basis image of a 17 x 17 support, laid into the
// top-left corner of an n x n grid, zero elsewhere.
std::vector<float> basis_block(int n) {
  const int side = 17, u = 3, v = 5;
  const double pi = 3.14159265358979323846;
  std::vector<float> x(static_cast<std::size_t>(n) * n, 0.0f);
  for (int b = 0; b < side; ++b)
    for (int a = 0; a < side; ++a)
      x[a + static_cast<std::size_t>(n) * b] =
          static_cast<float>(std::cos(pi * (2 * a + 1) * u / (2 * side)) *
                             std::cos(pi * (2 * b + 1) * v / (2 * side)) * 2.0 / side);
  return x;
}

struct Buffers {
  explicit Buffers(int n)
      : in(basis_block(n)),
        half(2 * static_cast<std::size_t>(n) * (n / 2 + 1)),
        out(2 * static_cast<std::size_t>(n / 2 + 1) * n),
        table(2 * static_cast<std::size_t>(n) * n) {
    tilvar::build_exp_table(n, table.data());
  }
  std::vector<float> in, half, out, table;
};

void BM_Dft2HalfUnrolled32(benchmark::State& state) {
  Buffers buf(32);
  for (auto _ : state) {
    tilvar::dft2_half(buf.in.data(), buf.half.data(), buf.out.data(), 32, nullptr);
    benchmark::DoNotOptimize(buf.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Dft2HalfUnrolled32);

void BM_Dft2HalfTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Buffers buf(n);
  for (auto _ : state) {
    tilvar::dft2_half_table(buf.in.data(), buf.half.data(), buf.out.data(), n, buf.table.data());
    benchmark::DoNotOptimize(buf.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Dft2HalfTable)->Arg(32)->Arg(24)->Arg(40);

// Once per module call when the side is not 32.
void BM_BuildExpTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> table(2 * static_cast<std::size_t>(n) * n);
  for (auto _ : state) {
    tilvar::build_exp_table(n, table.data());
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildExpTable)->Arg(24)->Arg(40);

}  // namespace

BENCHMARK_MAIN();
