#include <cinttypes>
#include <cstdio>
#include <set>
#include <string>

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

}  // namespace
