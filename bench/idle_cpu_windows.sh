#!/usr/bin/env bash
# Idle cost at a prompt on Windows (under wine): the Windows build's tavro.exe
# started by the test BBS (tests/win32/test_bbs.cpp) for a telnet caller on
# 127.0.0.1, as a Windows BBS starts it (DOOR32.SYS, the inherited socket),
# on a copy of the demo.  The caller sits at the title screen's "Press <any
# key>" (title, the default) or at the first main prompt (main) and types
# nothing for SECONDS; the script reports the CPU the door used there, and
# the wine server's too (a door that polled instead of waiting would show
# there as well), against the Linux budget of 0.5 % of one core.  Exits 1
# over budget.  stdio starts the door without the BBS, the demo's caller on
# COM1 over standard I/O (TAVRO_COM1=stdio: a pipe that stays open and
# types nothing, as bench/idle_cpu.sh's uart mode on Linux), at the title.
# com and com-sync have the test BBS hand the door a COM port instead
# (DOOR32.SYS comm type 1), opened for overlapped or for synchronous I/O, on
# a null-modem pair of wine's COM ports (tests/win32/com_pairs.py), the
# caller at the title on the pair's other end.
#
#   bench/idle_cpu_windows.sh BUILD_DIR DEMO_DIR [SECONDS] [title|main|stdio|com|com-sync]
#
# BUILD_DIR is a Windows build (cmake/x86_64-w64-mingw32.cmake) with its
# tests built; wine runs in a prefix of the script's own under it, so its
# server serves nothing but this run.  Measure a Release build.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DEMO_DIR [SECONDS] [title|main|stdio|com|com-sync]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
demo=$(cd "$2" && pwd)
seconds=${3:-30}
mode=${4:-title}
case "$mode" in
  title|main|stdio|com|com-sync) ;;
  *) echo "$0: the mode is title, main, stdio, com or com-sync, not $mode" >&2; exit 2 ;;
esac
budget=0.5
settle=1  # seconds after the prompt showed, not counted

for program in "$build/tavro.exe" "$build/tests/test_bbs.exe"; do
  if [ ! -f "$program" ]; then
    echo "$0: no program $program (build the tavro and test_bbs targets first)" >&2
    exit 2
  fi
done
wine=$(command -v wine64 || command -v wine || true)
[ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "$0: no wine to run the Windows programs (scripts/install-deps.sh windows)" >&2
  exit 2
fi
export WINEPREFIX="$build/bench-wine-prefix" WINEDEBUG=-all

run=$(mktemp -d)
bbs= caller= door_run= holder= cable=
cleanup() {
  # The cable's relay, the caller and the BBS on it are one process group.
  if [ -n "$cable" ]; then kill -- "-$cable" 2>/dev/null || true; wait "$cable" 2>/dev/null || true; fi
  for p in $caller $bbs $door_run $holder; do
    if kill -0 "$p" 2>/dev/null; then kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; fi
  done
  rm -rf "$run"
}
trap cleanup EXIT

cp -R "$demo"/. "$run"/
# A player file, as an installed game has one (the demo comes without).
[ -e "$run/tavro.usr" ] || : >"$run/tavro.usr"
if [ "$mode" = stdio ]; then
  # The caller: lines 1 and 2 of DOOR.SYS name the port and the speed.
  { printf 'COM1:\r\n19200\r\n'; tail -n +3 "$run/DOOR.SYS"; } >"$run/DOOR.SYS.new" && mv "$run/DOOR.SYS.new" "$run/DOOR.SYS"
  mkfifo "$run/keys"
  sleep $((seconds + 120)) >"$run/keys" &  # holds the caller's side open: no end of input
  holder=$!
  (cd "$run" && TAVRO_COM1=stdio exec "$wine" "$build/tavro.exe" tavro.cfg <"$run/keys" >"$run/caller.txt" \
    2>"$run/stderr.txt") &
  door_run=$!
  for _ in $(seq 600); do grep -q 'to continue' "$run/caller.txt" 2>/dev/null && break; sleep 0.1; done
  if ! grep -q 'to continue' "$run/caller.txt" 2>/dev/null; then
    echo "$0: the caller on COM1 never saw the title:" >&2
    cat "$run/stderr.txt" >&2
    exit 2
  fi
elif [ "$mode" = com ] || [ "$mode" = com-sync ]; then
  sync=
  [ "$mode" = com-sync ] && sync=--synchronous
  # The pairs are links in the prefix's dosdevices: the prefix comes first.
  [ -d "$WINEPREFIX/dosdevices" ] || "$wine" wineboot --init >/dev/null 2>&1 || true
  # The caller: the pair's far end opened from Linux, read until the title.
  setsid python3 "$(dirname "$0")/../tests/win32/com_pairs.py" --pairs 1 python3 -c '
import os, subprocess, sys
wine, door, game, sync, mark, out = sys.argv[1:7]
door_end, caller_end = os.environ["TAVRO_TEST_COM_PAIRS"].split(":")
link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", caller_end.lower())
port = os.open(os.readlink(link), os.O_RDWR | os.O_NOCTTY)
args = [wine, os.path.join(os.path.dirname(door), "tests", "test_bbs.exe"), "--door", "Z:" + door.replace("/", "\\"),
        "--game", "Z:" + game.replace("/", "\\"), "--com", door_end] + ([sync] if sync else [])
bbs = subprocess.Popen(args, stdout=open(out, "w"), stderr=subprocess.STDOUT)
buf, seen = b"", False
while True:
    try:
        data = os.read(port, 65536)
    except OSError:
        break
    if not data:
        break
    buf = (buf + data)[-4096:]
    if not seen and b"to continue" in buf:
        seen = True
        open(mark, "w").close()
bbs.wait()
  ' "$wine" "$build/tavro.exe" "$run" "$sync" "$run/prompt.seen" "$run/bbs.txt" &
  cable=$!
  for _ in $(seq 600); do [ -e "$run/prompt.seen" ] && break; sleep 0.1; done
  if [ ! -e "$run/prompt.seen" ]; then
    echo "$0: the caller on the COM port never saw the title:" >&2
    cat "$run/bbs.txt" >&2
    exit 2
  fi
else
  # Windows paths for the BBS: wine's drive Z: is the root.
  winpath() { printf 'Z:%s' "${1//\//\\}"; }
  "$wine" "$build/tests/test_bbs.exe" --door "$(winpath "$build/tavro.exe")" --game "$(winpath "$run")" --calls 1 \
    >"$run/bbs.txt" 2>&1 &
  bbs=$!
  for _ in $(seq 600); do grep -q 'port [0-9]' "$run/bbs.txt" 2>/dev/null && break; sleep 0.1; done
  port=$(sed -n 's/^listening on 127.0.0.1 port \([0-9]*\).*/\1/p' "$run/bbs.txt")
  if [ -z "$port" ]; then
    echo "$0: the test BBS did not listen:" >&2
    cat "$run/bbs.txt" >&2
    exit 2
  fi

  # The caller: answers the BBS's telnet offers, reads everything it is sent,
  # presses Enter at the title for the main prompt, and marks the prompt seen.
  python3 -c '
import socket, sys, os
port, mode, mark = int(sys.argv[1]), sys.argv[2], sys.argv[3]
s = socket.create_connection(("127.0.0.1", port))
seen, buf, pressed = False, b"", False
IAC, WILL, WONT, DO, DONT = 255, 251, 252, 253, 254
while True:
    data = s.recv(65536)
    if not data:
        break
    i = 0
    while i < len(data):
        if data[i] == IAC and i + 2 < len(data) and data[i + 1] in (WILL, DO):
            answer = DO if data[i + 1] == WILL else (WILL if data[i + 2] != 1 else WONT)
            s.sendall(bytes([IAC, answer, data[i + 2]]))
            i += 3
            continue
        buf += data[i:i + 1]
        i += 1
    buf = buf[-4096:]
    if mode == "main" and not pressed and b"to continue" in buf:
        s.sendall(b"\r")
        pressed, buf = True, b""
    want = b"your Command? >" if mode == "main" else b"to continue"
    if not seen and want in buf:
        seen = True
        open(mark, "w").close()
  ' "$port" "$mode" "$run/prompt.seen" &
  caller=$!
  for _ in $(seq 600); do [ -e "$run/prompt.seen" ] && break; sleep 0.1; done
  if [ ! -e "$run/prompt.seen" ]; then
    echo "$0: the caller never saw the $mode prompt:" >&2
    cat "$run/bbs.txt" >&2
    exit 2
  fi
fi
sleep "$settle"

# The door's process and the wine server of this prefix, found by their
# environment (readable for this user's own processes only).
of_this_prefix() { { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; }
door= server=
for p in /proc/[0-9]*; do
  pid=${p#/proc/}
  of_this_prefix "$pid" || continue
  if { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -q 'tavro\.exe"* tavro\.cfg'; then door=$pid; fi
  case "$(readlink "$p/exe" 2>/dev/null)" in */wineserver*) server=$pid ;; esac
done
if [ -z "$door" ] || [ -z "$server" ]; then
  echo "$0: cannot find the door's process ($door) or the wine server ($server)" >&2
  exit 2
fi

cpu_ns() {
  local hz
  hz=$(getconf CLK_TCK)
  sed 's/^.*) //' "/proc/$1/stat" | awk -v hz="$hz" '{ printf "%.0f\n", ($12 + $13) * 1e9 / hz }'
}
if [ -r "/proc/$door/schedstat" ]; then
  cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
fi

door_before=$(cpu_ns "$door")
server_before=$(cpu_ns "$server")
sleep "$seconds"
if ! kill -0 "$door" 2>/dev/null; then
  echo "$0: the door ended during the measurement:" >&2
  cat "$run/bbs.txt" >&2
  exit 2
fi
door_after=$(cpu_ns "$door")
server_after=$(cpu_ns "$server")

# The caller hangs up: the door ends, and with it the BBS.
if [ -n "$cable" ]; then kill -- "-$cable" 2>/dev/null || true; wait "$cable" 2>/dev/null || true; cable=; fi
for p in $caller $holder; do
  kill "$p" 2>/dev/null || true
  wait "$p" 2>/dev/null || true
done
caller= holder=
for _ in $(seq 100); do kill -0 "${bbs:-$door_run}" 2>/dev/null || break; sleep 0.1; done

awk -v door="$((door_after - door_before))" -v server="$((server_after - server_before))" -v secs="$seconds" \
  -v budget="$budget" -v mode="$mode" 'BEGIN {
  pct = 100 * door / 1e9 / secs
  spct = 100 * server / 1e9 / secs
  verdict = pct + spct <= budget ? "within budget" : "OVER BUDGET"
  where = mode == "stdio" ? "the title, the caller on standard I/O" : "the " mode " prompt behind the test BBS"
  if (mode == "com") where = "the title behind the test BBS, on a COM port opened for overlapped I/O"
  if (mode == "com-sync") where = "the title behind the test BBS, on a COM port opened for synchronous I/O"
  printf "idle at %s for %d s: the door %.4f s of CPU (%.3f %% of one core), the wine server %.4f s (%.3f %%) (budget %.1f %% together): %s\n",
         where, secs, door / 1e9, pct, server / 1e9, spct, budget, verdict
  exit pct + spct <= budget ? 0 : 1
}'
