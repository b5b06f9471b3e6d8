#!/usr/bin/env bash
# Installs what is missing, builds everything once as a user's Release build
# to keep that free of warnings too (the optimiser finds some that the test
# build does not), builds the fuzz targets with clang and runs each on its
# seeds for a few seconds (so a target that no longer builds, or crashes on
# its seeds, fails the run), then builds everything under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs every test, so the test run's
# summary is the last thing printed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" tests
jobs=${TAVRO_JOBS:-$(nproc)}

release="$top/build-release"
cmake -S "$top" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=ON >/dev/null
cmake --build "$release" -j "$jobs"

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
