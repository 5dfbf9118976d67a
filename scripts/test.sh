#!/usr/bin/env bash
# Builds the modules, the unit tests and the benchmarks, then runs every test
# (unit, Octave host tests, benchmark smoke runs) through ctest. Every test
# library is required, so that no test is left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tilvar_ensure_packages "${tilvar_test_packages[@]}"
build=${TILVAR_BUILD_DIR:-$root/build}
jobs=$(nproc)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAR_BUILD_MEX=ON \
      -DTILVAR_BUILD_TESTS=ON -DTILVAR_BUILD_BENCH=ON -DTILVAR_REQUIRE_TEST_LIBRARIES=ON
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
