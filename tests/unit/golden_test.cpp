#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unit/golden.hpp"

namespace {

const tilvar_golden::golden_entry golden_table[] = {
#include "unit/golden_table.inc"
};

std::string hex(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, bits);
  return text;
}

// Every case gives the bits recorded on Linux x86-64, and every recorded
// entry still has its case. A differing "inputs" case means the fixture, not
// the filter, differs on this platform.
TEST(Golden, EveryCaseReproducesTheRecordedBits) {
  std::set<std::string> seen;
  for (const tilvar_golden::golden_case& c : tilvar_golden::golden_cases()) {
    const std::uint64_t bits = c.compute();
    const tilvar_golden::golden_entry* entry = nullptr;
    for (const auto& e : golden_table)
      if (c.name == e.name) entry = &e;
    ASSERT_NE(entry, nullptr) << "no recorded bits for \"" << c.name << "\" (" << hex(bits)
                              << "): regenerate golden_table.inc";
    EXPECT_EQ(hex(bits), hex(entry->bits)) << c.name;
    seen.insert(c.name);
  }
  for (const auto& e : golden_table) EXPECT_EQ(seen.count(e.name), 1u) << "stale entry " << e.name;
}

// The entries of tilvar_hard's earlier list see its own rules: on their
// inputs each of its two differences from the current list, alone, changes
// the result, so a build whose earlier list took the current list's rule in
// either would not reproduce them.
template <class Size>
void expect_lists_differ(Size sz, bool proportional, unsigned rules) {
  const std::vector<double> current =
      tilvar_golden::hard_earlier_output<Size, false>(sz, proportional, rules);
  const std::vector<double> earlier =
      tilvar_golden::hard_earlier_output<Size, true>(sz, proportional, rules);
  ASSERT_EQ(current.size(), earlier.size());
  ASSERT_FALSE(current.empty());
  EXPECT_NE(std::memcmp(current.data(), earlier.data(), sizeof(double) * current.size()), 0)
      << "h_max " << sz.h_max() << ", changes " << rules;
}

TEST(Golden, TilvarHardEarlierInputsTellTheListsApart) {
  using tilvar::fixed_size;
  using tilvar::runtime_size;
  for (const unsigned rules : {unsigned{tilvar_golden::one_pixel}, unsigned{tilvar_golden::on_threshold},
                               tilvar_golden::both_earlier_rules}) {
    expect_lists_differ(runtime_size(4), true, rules);
    expect_lists_differ(fixed_size<8>{}, true, rules);
    expect_lists_differ(fixed_size<11>{}, false, rules);
  }
}

}  // namespace
