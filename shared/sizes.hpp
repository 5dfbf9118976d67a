// Size policies of the filters. A filter is written once against a policy:
// fixed_size<H> makes h_max, the support side f = 2*h_max - 1 and its square
// g = f*f compile-time constants (constant loop bounds, strides and region
// sizes); runtime_size carries the same three values at run time.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tilvar {

template <int H>
struct fixed_size {
  static_assert(H >= 1, "h_max is at least 1");
  static constexpr int h_max() { return H; }
  static constexpr int side() { return 2 * H - 1; }
  static constexpr int area() { return (2 * H - 1) * (2 * H - 1); }
};

template <class Size>
struct is_fixed_size : std::false_type {};
template <int H>
struct is_fixed_size<fixed_size<H>> : std::true_type {};

struct runtime_size {
  explicit runtime_size(int h) : h(h), f(2 * h - 1), g((2 * h - 1) * (2 * h - 1)) {}
  int h_max() const { return h; }
  int side() const { return f; }
  int area() const { return g; }

 private:
  int h, f, g;
};

}  // namespace tilvar
