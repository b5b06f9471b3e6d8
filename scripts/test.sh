#!/usr/bin/env bash
# Installs what is missing, builds everything once as a user's Release build
# to keep that free of warnings too (the optimiser finds some that the test
# build does not), then builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, so the test run's summary
# is the last thing printed.  The Release build is packaged on the way and
# the package checked with lintian (scripts/check-package.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" tests
jobs=${TAVRO_JOBS:-$(nproc)}
"$top/scripts/install-deps.sh" package

release="$top/build-release"
cmake -S "$top" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=ON >/dev/null
cmake --build "$release" -j "$jobs"
"$top/scripts/check-package.sh" "$release"

build="$top/build-test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=ON -DTAVRO_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
