// Prints the golden table that unit/golden_test.cpp compares with. Run on
// Linux x86-64 only:  build/tests/golden_table > tests/unit/golden_table.inc
#include <cinttypes>
#include <cstdio>

#include "unit/golden.hpp"

int main() {
  std::printf("// Made by golden_table on Linux x86-64; every platform must reproduce it.\n");
  for (const tilvar_golden::golden_case& c : tilvar_golden::golden_cases())
    std::printf("{\"%s\", 0x%016" PRIx64 "ull},\n", c.name.c_str(), c.compute());
  return 0;
}
