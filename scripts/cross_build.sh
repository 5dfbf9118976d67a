#!/usr/bin/env bash
# Builds every module for every platform this machine can build, each
# platform into its own folder build-cross/<platform>/mex/:
#   linux-i386   <module>.mexglx   (GCC -m32 -msse2 -mfpmath=sse)
#   linux-x64    <module>.mexa64
#   windows-x64  <module>.mexw64   (MinGW-w64)
#   windows-x86  <module>.dll      (MinGW-w64; the earlier argument lists)
# With --test, also builds and runs each platform's tests: the binary checks
# of every module, and where this machine runs the platform's programs (Linux
# i386 natively, or under qemu-i386 where the kernel cannot run them; Windows
# x64 under Wine) the unit tests with the golden results and the modules
# loaded and called through the host double.
# Usage: scripts/cross_build.sh [--test] [platform...]   (in any order)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"

all_platforms=(linux-i386 linux-x64 windows-x64 windows-x86)
test=OFF
platforms=()
for arg in "$@"; do
  case $arg in
    --test) test=ON ;;
    linux-i386 | linux-x64 | windows-x64 | windows-x86) platforms+=("$arg") ;;
    *) echo "unknown platform or option '$arg'; platforms: ${all_platforms[*]}" >&2; exit 2 ;;
  esac
done
[ ${#platforms[@]} -gt 0 ] || platforms=("${all_platforms[@]}")
out=${TILVAR_CROSS_DIR:-$root/build-cross}
jobs=$(nproc)

# Only the toolchains of the platforms asked for; GoogleTest's sources for
# those whose unit tests are built here (linux-x64's run in scripts/test.sh).
packages=(g++ cmake make)
i386=OFF
unit=OFF
for platform in "${platforms[@]}"; do
  case $platform in
    linux-i386)
      i386=ON
      unit=$test
      packages+=(g++-multilib) ;;
    windows-x64)
      unit=$test
      packages+=(g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64)
      [ $test = OFF ] || packages+=(wine64) ;;
    windows-x86) packages+=(g++-mingw-w64-i686-win32 binutils-mingw-w64-i686) ;;
  esac
done
[ $unit = OFF ] || packages+=(googletest)
tilvar_ensure_packages "${packages[@]}"

# Most x86-64 kernels run i386 programs themselves; QEMU is needed only where
# this one does not (cmake/toolchains/linux-i386.cmake makes the same test).
runs_i386() {
  local dir ok=1
  dir=$(mktemp -d)
  printf 'int main(void) { return 0; }\n' >"$dir/probe.c"
  if gcc -m32 "$dir/probe.c" -o "$dir/probe" 2>/dev/null && "$dir/probe" 2>/dev/null; then
    ok=0
  fi
  rm -rf "$dir"
  return $ok
}
if [ $i386 = ON ] && [ $test = ON ] && ! runs_i386; then
  tilvar_ensure_packages qemu-user
fi

for platform in "${platforms[@]}"; do
  args=(-DCMAKE_BUILD_TYPE=Release -DTILVAR_HOST=abi -DTILVAR_BUILD_BENCH=OFF -DTILVAR_BUILD_TESTS=$test
        -DTILVAR_REQUIRE_TEST_LIBRARIES=ON)
  case $platform in
    linux-x64) args+=(-DTILVAR_BUILD_UNIT_TESTS=OFF) ;;  # the native build runs them
    *) args+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$platform.cmake") ;;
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
