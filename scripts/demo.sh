#!/usr/bin/env bash
# Builds tavro and plays the bundled demo: a local session in this terminal.
#
#   scripts/demo.sh                   the local session
#   scripts/demo.sh --telnet [PORT]   a remote caller: the door waits on
#                                     127.0.0.1 PORT (2323 unless given; 0 for
#                                     any free port) and prints the telnet
#                                     command to use from another terminal;
#                                     this terminal shows the sysop's view
#
# The game's files (players, scores, bulletins) live in build/demo-run, so
# they persist between runs (the daily limit shows) and never land in the
# source tree.  Delete build/demo-run to start afresh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
telnet_port=
if [ "${1:-}" = "--telnet" ]; then
  telnet_port=${2:-2323}
  case "$telnet_port" in
    ''|*[!0-9]*) echo "usage: $0 [--telnet [PORT]]" >&2; exit 2 ;;
  esac
  shift $(( $# >= 2 ? 2 : 1 ))
fi
"$top/scripts/install-deps.sh" game
# build/ is a user's Release build, which scripts/test.sh also makes with its
# tests: a folder configured already keeps its choice of tests, so the two
# never undo each other's work.
build="$top/build"
options=(-DCMAKE_BUILD_TYPE=Release)
[ -f "$build/CMakeCache.txt" ] || options+=(-DTAVRO_TESTS=OFF)
cmake -S "$top" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tavro tavroset
run="$build/demo-run"
mkdir -p "$run"
cp "$top/demo/tavro.cfg" "$top/demo/DOOR.SYS" "$run/"
[ -f "$top/demo/tavro.ins" ] && cp "$top/demo/tavro.ins" "$run/"
cd "$run"
# A new installation has no player file: the game would create one and send
# the first caller back.  An empty one lets the first demo run play at once.
[ -e tavro.usr ] || : > tavro.usr
if [ -n "$telnet_port" ]; then
  # The drop file then tells of a caller on COM1, and COM1 is a telnet port;
  # the connect and port speeds are what a BBS gives its telnet callers (the
  # local file's connect speed is 0, which the sysop's row would show).
  sed -i -e '1s/^COM0:/COM1:/' -e '2s/^0\r$/38400\r/' -e '5s/^19200\r$/38400\r/' DOOR.SYS
  if [ "$telnet_port" != 0 ]; then
    echo "Play from another terminal with:  telnet 127.0.0.1 $telnet_port"
  fi
  # The caller is on a terminal of today: UTF-8 shows the boxes as boxes.
  TAVRO_COM1="listen:127.0.0.1:$telnet_port,utf8" exec "$build/tavro" tavro.cfg "$@"
fi
exec "$build/tavro" tavro.cfg "$@"
