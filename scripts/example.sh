#!/usr/bin/env bash
# Builds the modules and runs the two-stage denoising example in Octave.
# Usage: scripts/example.sh [image-file]   (default: a built-in test image)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tilvar_ensure_packages g++ cmake make octave octave-dev
build=${TILVAR_BUILD_DIR:-$root/build-example}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DTILVAR_BUILD_TESTS=OFF -DTILVAR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
image=${1:+$(realpath "$1")}
out=$(realpath -m "${TILVAR_EXAMPLE_OUT:-tilvar_example.png}")
# Paths go to Octave as arguments, never inside code, so that any folder
# name works.
octave-cli --no-history --no-init-file --no-window-system --quiet \
  --path "$build/mex" --path "$root/tests/fixtures" --path "$root/examples" \
  "$root/scripts/example.m" "$image" "$out"
