#!/usr/bin/env bash
# Idle cost at a key prompt: runs the built tavro on a copy of the demo, lets
# it sit at its first key prompt (the title screen's "Press <any key>") for 30
# seconds, and reports the CPU time it used there and the share of one core,
# against the budget of 0.5 %.  Exits 1 over budget.
#
#   bench/idle_cpu.sh BUILD_DIR DEMO_DIR [SECONDS] [local|uart|fossil]
#
# local (the default) is the demo's own local session.  Only the sysop's
# screen and keyboard can serve it, so its view is on a pseudo-terminal this
# script holds (TAVRO_CONSOLE=/dev/pts/N, 80x25), whose output is read and
# thrown away as a terminal would take it; nothing is typed there.  uart and fossil put a
# caller on COM1 (the demo's DOOR.SYS rewritten for COM1 at 19200, the line
# on the door's standard I/O as a BBS would run it: a pipe that stays open
# and never types, and a file that takes what the caller is sent), served by
# the door's own UART driver or through the FOSSIL driver (PORT:F:1).
#
# Measure a build without sanitizers (they multiply the cost of every poll).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DEMO_DIR [SECONDS] [local|uart|fossil]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
demo=$(cd "$2" && pwd)
seconds=${3:-30}
mode=${4:-local}
case "$mode" in
  local|uart|fossil) ;;
  *) echo "$0: the mode is local, uart or fossil, not $mode" >&2; exit 2 ;;
esac
budget=0.5
settle=1  # seconds for start-up and the title screen, not counted

tavro="$build/tavro"
if [ ! -x "$tavro" ]; then
  echo "$0: no program $tavro (build the tavro target first)" >&2
  exit 2
fi

run=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true  # Ctrl-Break: the session closes in order
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "${holder:-}" ]; then kill "$holder" 2>/dev/null || true; fi
  if [ -n "${view_holder:-}" ]; then kill "$view_holder" 2>/dev/null || true; wait "$view_holder" 2>/dev/null || true; fi
  rm -rf "$run"
}
trap cleanup EXIT

# A copy, so the player and score files the game writes land there.
cp -R "$demo"/. "$run"/
cd "$run"
if [ "$mode" = local ]; then
  # The sysop's terminal: a pseudo-terminal whose name goes to pty.txt, its
  # output drained until this script ends it.
  python3 -c '
import os, select, struct, sys, fcntl, termios, time
master, slave = os.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
with open(sys.argv[1] + ".new", "w") as f:
    f.write(os.ttyname(slave) + "\n")
os.rename(sys.argv[1] + ".new", sys.argv[1])
while True:
    select.select([master], [], [])
    try:
        if os.read(master, 65536) and not os.path.exists(sys.argv[1] + ".seen"):
            open(sys.argv[1] + ".seen", "w").close()
    except OSError:
        time.sleep(0.1)
' "$run/pty.txt" &
  view_holder=$!
  for _ in $(seq 100); do [ -s "$run/pty.txt" ] && break; sleep 0.05; done
  if [ ! -s "$run/pty.txt" ]; then
    echo "$0: no pseudo-terminal for the sysop's view" >&2
    exit 2
  fi
  TAVRO_CONSOLE=$(cat "$run/pty.txt") "$tavro" tavro.cfg </dev/null >/dev/null 2>"$run/stderr.txt" &
  pid=$!
else
  # The caller: lines 1 and 2 of DOOR.SYS name the port and the speed.
  { printf 'COM1:\r\n19200\r\n'; tail -n +3 DOOR.SYS; } > DOOR.SYS.new && mv DOOR.SYS.new DOOR.SYS
  mkfifo "$run/keys"
  sleep $((seconds + settle + 30)) > "$run/keys" &  # holds the caller's side open: no end of input
  holder=$!
  port_arg=()
  [ "$mode" = fossil ] && port_arg=(PORT:F:1)
  TAVRO_CONSOLE=none TAVRO_COM1=stdio "$tavro" tavro.cfg "${port_arg[@]}" <"$run/keys" >"$run/caller.txt" \
    2>"$run/stderr.txt" &
  pid=$!
fi

# CPU time of the process in nanoseconds: the scheduler's own count when the
# kernel keeps one, else user + system time in clock ticks.
cpu_ns() {
  if [ -r "/proc/$pid/schedstat" ]; then
    awk '{ print $1 }' "/proc/$pid/schedstat"
  else
    local hz
    hz=$(getconf CLK_TCK)
    # Fields after the command name, which may hold blanks: utime is the
    # 12th and stime the 13th after the closing parenthesis.
    sed 's/^.*) //' "/proc/$pid/stat" | awk -v hz="$hz" '{ printf "%.0f\n", ($12 + $13) * 1e9 / hz }'
  fi
}

sleep "$settle"
if ! kill -0 "$pid" 2>/dev/null; then
  echo "$0: tavro ended before its first prompt:" >&2
  cat "$run/stderr.txt" >&2
  exit 2
fi
before=$(cpu_ns)
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
  echo "$0: tavro ended during the measurement:" >&2
  cat "$run/stderr.txt" >&2
  exit 2
fi
after=$(cpu_ns)
if [ "$mode" = local ] && [ ! -e "$run/pty.txt.seen" ]; then
  echo "$0: the sysop's view was sent nothing:" >&2
  cat "$run/stderr.txt" >&2
  exit 2
fi
if [ "$mode" != local ] && [ ! -s "$run/caller.txt" ]; then
  echo "$0: the caller on COM1 was sent nothing:" >&2
  cat "$run/stderr.txt" >&2
  exit 2
fi

awk -v used="$((after - before))" -v secs="$seconds" -v budget="$budget" -v mode="$mode" 'BEGIN {
  cpu = used / 1e9
  pct = 100 * cpu / secs
  verdict = pct <= budget ? "within budget" : "OVER BUDGET"
  printf "idle at the first key prompt (%s) for %d s: %.4f s of CPU, %.3f %% of one core (budget %.1f %%): %s\n",
         mode, secs, cpu, pct, budget, verdict
  exit pct <= budget ? 0 : 1
}'
