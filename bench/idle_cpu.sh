#!/usr/bin/env bash
# Idle cost at a key prompt: runs the built tavro on a copy of the demo with no
# sysop's view, lets it sit at its first key prompt (the title screen's "Press
# <any key>") for 30 seconds, and reports the CPU time it used there and the
# share of one core, against the budget of 0.5 %.  Exits 1 over budget.
#
#   bench/idle_cpu.sh BUILD_DIR DEMO_DIR [SECONDS]
#
# Measure a build without sanitizers (they multiply the cost of every poll).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DEMO_DIR [SECONDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
demo=$(cd "$2" && pwd)
seconds=${3:-30}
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
  rm -rf "$run"
}
trap cleanup EXIT

# A copy, so the player and score files the game writes land there.
cp -R "$demo"/. "$run"/
cd "$run"
TAVRO_CONSOLE=none "$tavro" tavro.cfg </dev/null >/dev/null 2>"$run/stderr.txt" &
pid=$!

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

awk -v used="$((after - before))" -v secs="$seconds" -v budget="$budget" 'BEGIN {
  cpu = used / 1e9
  pct = 100 * cpu / secs
  verdict = pct <= budget ? "within budget" : "OVER BUDGET"
  printf "idle at the first key prompt for %d s: %.4f s of CPU, %.3f %% of one core (budget %.1f %%): %s\n",
         secs, cpu, pct, budget, verdict
  exit pct <= budget ? 0 : 1
}'
