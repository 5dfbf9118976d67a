// Golden results: the bits of whole computations on the realistic fixtures,
// made once on Linux x86-64 and kept in golden_table.inc, which every
// platform's build must reproduce (golden_test.cpp). Tests that compare two
// computations on one platform cannot see a platform whose compiler or
// library gives other bits; these can.
//
// A case hashes the bytes of its result (64-bit FNV-1a). The inputs of each
// fixture are a case of their own, so that a platform whose fixture differs
// is told apart from one whose filter differs. To add a case, add it to
// golden_cases() and regenerate the table on Linux x86-64:
//   build/tests/golden_table > tests/unit/golden_table.inc
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/realistic.hpp"
#include "tilvar_hard/hard_filter.hpp"

namespace tilvar_golden {

struct hash {
  std::uint64_t bits = 14695981039346656037ull;

  template <class T>
  hash& add(const std::vector<T>& v) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < v.size() * sizeof(T); ++i) {
      bits ^= p[i];
      bits *= 1099511628211ull;
    }
    return *this;
  }
};

struct golden_case {
  std::string name;
  std::function<std::uint64_t()> compute;
};

struct golden_entry {
  const char* name;
  std::uint64_t bits;
};

// --- tilvar_hard ----------------------------------------------------------

constexpr int hard_rows = 64, hard_cols = 72;

inline std::uint64_t hard_inputs_hash(int h_max) {
  const tilvar_fixture::hard_inputs in = tilvar_fixture::make_hard_inputs(hard_rows, hard_cols, h_max);
  hash h;
  h.add(in.noisy).add(in.indices).add(in.set).add(in.factors);
  for (const auto& T : in.dct) h.add(T);
  for (const auto& m : in.masks) h.add(m);
  return h.bits;
}

// The filter as the module runs it: the specialised routine for h_max 6..19,
// the run-time sizes otherwise. With a noise map, each pixel's level is the
// fixture's sigma scaled by 0.5..1.5 in a fixed pattern.
template <class Size, bool Earlier>
std::uint64_t hard_output_hash(Size sz, bool proportional, bool noise_map) {
  const tilvar_fixture::hard_inputs in =
      tilvar_fixture::make_hard_inputs(hard_rows, hard_cols, sz.h_max());
  tilvar::hard_call call = in.call(1 << 20, proportional);
  std::vector<double> map(in.noisy.size());
  for (std::size_t j = 0; j < map.size(); ++j) map[j] = in.sigma * (0.5 + (j % 11) / 10.0);
  if (noise_map) call.noise_sigma_map = map.data();
  std::vector<double> out(in.noisy.size());
  if (!tilvar::run_hard_filter<Size, Earlier>(sz, call, out.data())) return 0;
  return hash().add(out).bits;
}

// On these inputs the earlier argument list gives the same bits as the
// current one (its differences need a coefficient exactly at the threshold,
// or a zero threshold); its cases stay, as each list is an instantiation of
// its own that every platform's compiler builds separately.
inline std::vector<golden_case> golden_cases() {
  using tilvar::fixed_size;
  using tilvar::runtime_size;
  return {
      {"tilvar_hard inputs h_max 4", [] { return hard_inputs_hash(4); }},
      {"tilvar_hard inputs h_max 8", [] { return hard_inputs_hash(8); }},
      {"tilvar_hard inputs h_max 11", [] { return hard_inputs_hash(11); }},
      {"tilvar_hard h_max 4", [] { return hard_output_hash<runtime_size, false>(runtime_size(4), true, false); }},
      {"tilvar_hard h_max 4 earlier", [] { return hard_output_hash<runtime_size, true>(runtime_size(4), true, false); }},
      {"tilvar_hard h_max 8", [] { return hard_output_hash<fixed_size<8>, false>({}, true, false); }},
      {"tilvar_hard h_max 8 earlier", [] { return hard_output_hash<fixed_size<8>, true>({}, true, false); }},
      {"tilvar_hard h_max 8 noise map", [] { return hard_output_hash<fixed_size<8>, false>({}, true, true); }},
      {"tilvar_hard h_max 11 ordinary", [] { return hard_output_hash<fixed_size<11>, false>({}, false, false); }},
      {"tilvar_hard h_max 11 ordinary earlier", [] { return hard_output_hash<fixed_size<11>, true>({}, false, false); }},
  };
}

}  // namespace tilvar_golden
