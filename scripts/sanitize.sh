#!/usr/bin/env bash
# Builds the modules and the unit tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the unit tests and the Octave host
# tests against them, leaks checked (in the host tests' Octave too). The
# build is optimised lightly and keeps line tables only: it looks for memory
# and undefined-behaviour faults, and the release build of scripts/test.sh
# runs the optimiser's code; the results are the same bits at every level.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tilvar_ensure_packages "${tilvar_test_packages[@]}"
build=${TILVAR_SANITIZE_DIR:-$root/build-sanitize}
jobs=$(nproc)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DTILVAR_SANITIZE=ON -DTILVAR_BUILD_BENCH=OFF -DTILVAR_REQUIRE_TEST_LIBRARIES=ON
cmake --build "$build" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build" --output-on-failure -j"$jobs"
