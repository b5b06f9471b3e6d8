#!/usr/bin/env bash
# Builds tavro and plays the bundled demo: a local session in this terminal.
# The game's files (players, scores, bulletins) live in build/demo-run, so
# they persist between runs (the daily limit shows) and never land in the
# source tree.  Delete build/demo-run to start afresh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" game
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tavro tavroset
run="$build/demo-run"
mkdir -p "$run"
cp "$top/demo/tavro.cfg" "$top/demo/DOOR.SYS" "$run/"
[ -f "$top/demo/tavro.ins" ] && cp "$top/demo/tavro.ins" "$run/"
cd "$run"
# A new installation has no player file: the game would create one and send
# the first caller back.  An empty one lets the first demo run play at once.
[ -e tavro.usr ] || : > tavro.usr
exec "$build/tavro" tavro.cfg "$@"
