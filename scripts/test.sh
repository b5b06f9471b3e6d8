#!/usr/bin/env bash
# The README's test command: installs what is missing, then checks and tests
# everything.  It checks that the C++ files are laid out as .clang-format says
# (scripts/format.sh --check), builds everything once as a user's Release
# build to keep that free of warnings too (the optimiser finds some that the
# test build does not), packages it and checks the package with lintian
# (scripts/check-package.sh), runs every test on it (so a build a sysop makes
# is a tested build: an optimised build runs a test's loops far faster than a
# sanitized one), builds the fuzz targets with clang and runs each on its
# seeds for a few seconds (so a target that no longer builds, or crashes on
# its seeds, fails the run), then builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, so the test run's summary is
# the last thing printed.
#
#   scripts/test.sh --arm64   the same for a 64-bit Raspberry Pi instead: a
#                             Release build cross-compiled for arm64, its
#                             package checked, every test run under qemu-user
#   scripts/test.sh --windows the same for 64-bit Windows: a Release build
#                             cross-compiled with mingw-w64, its ZIP made and
#                             checked (two programs that need no DLL beside
#                             them), every test that applies to Windows run
#                             under wine, in a wine prefix of the build's own
#                             with one wineserver kept up for the whole run
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" tests
jobs=${TAVRO_JOBS:-$(nproc)}
if [ "${1:-}" = "--arm64" ]; then
  "$top/scripts/install-deps.sh" arm64 package
  build="$top/build-arm64"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  "$top/scripts/check-package.sh" "$build"
  cd "$build"
  exec ctest --output-on-failure -j "$jobs" --timeout 600
fi
if [ "${1:-}" = "--windows" ]; then
  "$top/scripts/install-deps.sh" windows
  build="$top/build-windows"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=ON >/dev/null
  # The tests' wine prefix is the build's own (CMAKE_CROSSCOMPILING_EMULATOR
  # names it); making it is slow, so it is made once here, before the build
  # lists each test binary's tests through wine, and one wineserver serves
  # the whole run (a test costs seconds without it, hundredths with it).
  export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  wine64=/usr/lib/wine/wine64
  [ -x "$wine64" ] || wine64=$(command -v wine64 || command -v wine)
  # The server first, so that making the prefix is its work too.  Exit code
  # 2: one is up for this prefix already (a run before this one's).
  wineserver -p || [ $? -eq 2 ]
  trap 'wineserver -k 2>/dev/null || true' EXIT
  "$wine64" wineboot --init >/dev/null 2>&1 || true
  cmake --build "$build" -j "$jobs"
  "$top/scripts/check-zip.sh" "$build"
  cd "$build"
  # A wine process that failed to start (seen once in some thousands, with
  # no output and in no time) is run once more; a test that fails runs
  # again too, and must pass then.
  ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2
  exit
fi
[ $# -eq 0 ] || { echo "usage: $0 [--arm64 | --windows]" >&2; exit 2; }
"$top/scripts/install-deps.sh" package
"$top/scripts/format.sh" --check

# A user's Release build lives in build/, as the demo's does.
release="$top/build"
cmake -S "$top" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRO_TESTS=ON -DTAVRO_WERROR=ON >/dev/null
cmake --build "$release" -j "$jobs"
"$top/scripts/check-package.sh" "$release"
(cd "$release" && ctest --output-on-failure -j "$jobs" --timeout 600)

fuzz="$top/build-fuzz"
cmake -S "$top" -B "$fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTAVRO_FUZZ=ON -DTAVRO_SANITIZE=ON \
  -DTAVRO_WERROR=ON -DTAVRO_TESTS=OFF >/dev/null
cmake --build "$fuzz" -j "$jobs"
(cd "$fuzz" && ctest --output-on-failure -j "$jobs" --timeout 600)

build="$top/build-test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=ON -DTAVRO_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
