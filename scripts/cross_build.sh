#!/usr/bin/env bash
# Builds every module for every platform this machine can build, each
# platform into its own folder build-cross/<platform>/mex/:
#   linux-i386   <module>.mexglx   (GCC -m32 -msse2 -mfpmath=sse)
#   linux-x64    <module>.mexa64
#   windows-x64  <module>.mexw64   (MinGW-w64)
#   windows-x86  <module>.dll      (MinGW-w64; the earlier argument lists)
# With --test, also builds and runs each platform's tests: the binary checks
# of every module, and where this machine runs the platform's programs (Linux
# i386 under qemu-i386, Windows x64 under Wine) the unit tests with the
# golden results and the modules loaded and called through the host double.
# Usage: scripts/cross_build.sh [--test] [platform...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tilvar_ensure_packages g++ cmake make g++-multilib g++-mingw-w64-x86-64-win32 \
  g++-mingw-w64-i686-win32 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 googletest \
  qemu-user wine64

test=OFF
if [ "${1:-}" = --test ]; then
  test=ON
  shift
fi
platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(linux-i386 linux-x64 windows-x64 windows-x86)
out=${TILVAR_CROSS_DIR:-$root/build-cross}
jobs=$(nproc)

for platform in "${platforms[@]}"; do
  args=(-DCMAKE_BUILD_TYPE=Release -DTILVAR_HOST=abi -DTILVAR_BUILD_BENCH=OFF -DTILVAR_BUILD_TESTS=$test)
  case $platform in
    linux-x64) args+=(-DTILVAR_BUILD_UNIT_TESTS=OFF) ;;  # the native build runs them
    linux-i386 | windows-x64 | windows-x86)
      args+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$platform.cmake") ;;
    *) echo "unknown platform $platform" >&2; exit 2 ;;
  esac
  echo "== $platform"
  cmake -S "$root" -B "$out/$platform" "${args[@]}" >/dev/null
  cmake --build "$out/$platform" -j"$jobs"
  ls "$out/$platform/mex"
done

if [ $test = ON ]; then
  for platform in "${platforms[@]}"; do
    echo "== $platform tests"
    ctest --test-dir "$out/$platform" --output-on-failure -j"$jobs"
  done
fi
