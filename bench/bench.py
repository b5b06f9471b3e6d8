#!/usr/bin/env python3
"""Whole-program figures of a built tavro, each beside its floor, in one run.

    bench/bench.py BUILD_DIR [--seconds 30] [--nodes 64]
    bench/bench.py BUILD_DIR --callgrind   instructions of a scripted game
    bench/bench.py BUILD_DIR --cost [--against OLD_BUILD_DIR] [--loads 64,256]
                                          what a played game costs (cost.py)

The first form prints, side by side:
  - exec to the first screen (the title on the sysop's view) against the start
    of a bare process that prints one line on a terminal;
  - peak memory (VmHWM) at the first prompt against a bare process's;
  - CPU at the first key prompt over SECONDS, locally with the sysop's view
    on a pseudo-terminal named in TAVRO_CONSOLE (standard I/O the null
    device; a local session with no view is refused), locally with the view
    on the door's own terminal, and with a telnet caller, against a bare C
    process that sleeps in poll() with a 55 ms timeout;
  - write calls (and bytes) for one main screen on the sysop's terminal and
    on a telnet line, counted with strace;
  - a caller's key to the complete answer on loopback against a bare
    loopback round trip;
  - NODES idle nodes at once (each its own copy of the demo, its own drop
    file and its own telnet caller) and their summed CPU over SECONDS,
    against the budget of 1.5 % of one core in all.
All measured together, in one window of SECONDS.

The second form plays a short scripted game (a telnet caller's keys, the
sysop's view up on a pseudo-terminal, TAVRO_CLOCK=...,fast) under
valgrind --tool=callgrind and prints the instructions executed in all and
those under the sysop's view (SysopTerminal::present).

The third form prints the latency of a key (prompt, redraw, flight) beside
a floor measured in the same run, the CPU per scripted game and the load
figures at each count of nodes (games a second, p50/p99 of the game-end key,
records lost); given --against, the old build's figures are measured in the
same run and printed beside the new ones with their ratio.

Measure a build without sanitizers.  Only 127.0.0.1 is used; every wait is
bounded.
"""

import argparse
import os
import pty
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import time

from harness import GAME, MAIN_PROMPT, TITLE_PROMPT, Caller, Door, fail, free_port, make_node, play


# ---- Measuring ----------------------------------------------------------------

def cpu_ns(pid):
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except OSError:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int((int(fields[11]) + int(fields[12])) * 1e9 / os.sysconf("SC_CLK_TCK"))


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


FLOOR_C = r"""
#include <poll.h>
#include <stdio.h>
int main(void) {
  puts("ready");
  fflush(stdout);
  for (;;) poll(0, 0, 55);
}
"""


def build_floor(root):
    src = os.path.join(root, "floor.c")
    exe = os.path.join(root, "floor")
    open(src, "w").write(FLOOR_C)
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        fail("no C compiler for the floor process")
    subprocess.run([cc, "-O2", "-o", exe, src], check=True)
    return exe


def exec_to_first_screen(tavro, root, runs):
    """Median start to the title on the sysop's view, and a bare process's
    start to its one line on a pty, in ms."""
    times = []
    for i in range(runs):
        node = make_node(root, f"start{i}", telnet=False)
        d = Door(tavro, node, view=True)
        ok = d.wait_view(TITLE_PROMPT, 10)
        times.append((time.monotonic() - d.started) * 1000)
        d.stop()
        if not ok:
            fail(f"no title screen on the sysop's view:\n{open(d.err_path).read()}")
    floor = []
    for _ in range(runs):
        master, slave = os.openpty()
        t0 = time.monotonic()
        p = subprocess.Popen(["/bin/echo", "ready"], stdout=slave, stdin=slave, stderr=slave)
        os.close(slave)
        out = b""
        deadline = t0 + 5
        while b"ready" not in out and time.monotonic() < deadline:
            r, _, _ = select.select([master], [], [], 0.5)
            if r:
                try:
                    out += os.read(master, 1024)
                except OSError:
                    break
        floor.append((time.monotonic() - t0) * 1000)
        p.wait()
        os.close(master)
    return statistics.median(times), statistics.median(floor)


class Strace:
    """strace attached to a running process, counting the writes it makes."""

    def __init__(self, pid, out):
        self.out = out
        self.proc = subprocess.Popen(["strace", "-f", "-y", "-e", "trace=write,writev,sendto,sendmsg",
                                      "-o", out, "-p", str(pid)],
                                     stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        seen = b""
        while b"attached" not in seen and time.monotonic() < deadline:
            r, _, _ = select.select([self.proc.stderr], [], [], 0.5)
            if r:
                seen += os.read(self.proc.stderr.fileno(), 4096)
        if b"attached" not in seen:
            fail(f"strace could not attach: {seen.decode(errors='replace')}")

    def finish(self, target):
        """Calls and bytes written to descriptors whose name matches `target`."""
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(timeout=10)
        calls = written = 0
        for line in open(self.out, errors="replace"):
            m = re.search(r"(write|writev|sendto|sendmsg)\(\d+<([^>]*)>.*= (\d+)$", line)
            if m and re.search(target, m.group(2)):
                calls += 1
                written += int(m.group(3))
        return calls, written


def main_screen_writes(tavro, root, view):
    """Write calls and bytes from the key at the title to the whole main
    screen: on the sysop's terminal (`view`) or on the telnet line."""
    node = make_node(root, "writes-view" if view else "writes-line", telnet=True)
    port = free_port()
    d = Door(tavro, node, view=view, port=port)
    try:
        c = Caller(port, 10)
        if not c.wait_for(TITLE_PROMPT, 10):
            fail("no title screen on the telnet line")
        if view:
            d.wait_view(TITLE_PROMPT, 5)
        d.read_view(0.3)  # everything of the title drawn
        s = Strace(d.pid, os.path.join(node, "strace.txt"))
        c.send("\r")
        if not c.wait_for(MAIN_PROMPT, 10):
            fail("no main screen on the telnet line")
        # The frame after the last change, and nothing else going on.
        end = time.monotonic() + 0.5
        while time.monotonic() < end:
            d.read_view(0.05)
            c.pump(0.01)
        result = s.finish(r"^/dev/(tty|pts/)" if view else r"^(socket|TCP)")
        c.close()
        return result
    finally:
        d.stop()


def key_to_answer(tavro, root, rounds):
    """Median ms from a caller's key at the main prompt to the whole answer
    (the buy command's question), and a bare loopback round trip."""
    node = make_node(root, "answer", telnet=True)
    port = free_port()
    d = Door(tavro, node, view=False, port=port)
    times = []
    try:
        c = Caller(port, 10)
        if not c.wait_for(TITLE_PROMPT, 10):
            fail("no title screen on the telnet line")
        c.send("\r")
        if not c.wait_for(MAIN_PROMPT, 10):
            fail("no main screen on the telnet line")
        for _ in range(rounds):
            time.sleep(0.05)
            t0 = time.monotonic()
            c.send("b")
            if not c.wait_for(b"? > ", 5):
                fail("no answer to the buy key")
            times.append((time.monotonic() - t0) * 1000)
            c.send("\r")  # no item: back to the prompt
            if not c.wait_for(MAIN_PROMPT, 5):
                fail("no main prompt after the buy key")
        c.close()
    finally:
        d.stop()
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    a = socket.create_connection(srv.getsockname())
    b, _ = srv.accept()
    floor = []
    for _ in range(rounds):
        t0 = time.monotonic()
        a.sendall(b"b")
        b.recv(16)
        b.sendall(b"x")
        a.recv(16)
        floor.append((time.monotonic() - t0) * 1000)
    a.close()
    b.close()
    srv.close()
    return statistics.median(times), statistics.median(floor)


def idle_figures(tavro, root, seconds, nodes):
    """Starts every idle case, waits for each to reach its first prompt,
    then measures them all over the same `seconds`."""
    floor_exe = build_floor(root)
    floor = subprocess.Popen([floor_exe], stdout=subprocess.PIPE)
    floor.stdout.readline()
    local = Door(tavro, make_node(root, "idle-local", telnet=False), view="named")
    viewed = Door(tavro, make_node(root, "idle-view", telnet=False), view=True)
    port = free_port()
    line = Door(tavro, make_node(root, "idle-line", telnet=True), view=False, port=port)
    many = []
    callers = []
    for i in range(nodes):
        p = free_port()
        many.append((Door(tavro, make_node(root, f"node{i:02d}", telnet=True), view=False, port=p), p))
    doors = [local, viewed, line] + [d for d, _ in many]
    try:
        line_caller = Caller(port, 20)
        for d, p in many:
            callers.append(Caller(p, 20))
        for c in [line_caller] + callers:
            if not c.wait_for(TITLE_PROMPT, 30):
                fail("a telnet caller saw no title screen")
        for d in (viewed, local):
            if not d.wait_view(TITLE_PROMPT, 10):
                fail(f"no title screen on the sysop's view:\n{open(d.err_path).read()}")
        time.sleep(1)  # the title drawn to its end
        viewed.read_view(0.1)
        local.read_view(0.1)
        for d in doors:
            if not d.alive():
                fail(f"a door ended before its first prompt:\n{open(d.err_path).read()}")
        peak = peak_kb(line.pid)
        floor_peak = peak_kb(floor.pid)
        pids = [floor.pid] + [d.pid for d in doors]
        before = {p: cpu_ns(p) for p in pids}
        t0 = time.monotonic()
        end = t0 + seconds
        while time.monotonic() < end:
            # Drain what arrives (nothing, at a prompt) so no one blocks.
            viewed.read_view(min(0.5, max(0, end - time.monotonic())))
            local.read_view(0)
            for c in [line_caller] + callers:
                c.pump(0)
        after = {p: cpu_ns(p) for p in pids}
        elapsed = time.monotonic() - t0
        for d in doors:
            if not d.alive():
                fail(f"a door ended during the measurement:\n{open(d.err_path).read()}")
        share = {p: 100 * (after[p] - before[p]) / 1e9 / elapsed for p in pids}
        many_share = sum(share[d.pid] for d, _ in many)
        return {
            "floor": share[floor.pid],
            "local": share[local.pid],
            "view": share[viewed.pid],
            "line": share[line.pid],
            "many": many_share,
            "peak_kb": peak,
            "floor_peak_kb": floor_peak,
        }
    finally:
        for c in callers:
            c.close()
        for d in doors:
            d.stop()
        floor.kill()
        floor.wait()


# ---- The scripted game under callgrind -----------------------------------------

def callgrind_game(tavro, root, keep=None):
    if not shutil.which("valgrind"):
        fail("valgrind is not installed")
    node = make_node(root, "game", telnet=True)
    port = free_port()
    out = os.path.join(node, "callgrind.out")
    d = Door(tavro, node, view=True, port=port,
             wrap=("valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"))
    try:
        c = Caller(port, 120)
        if not c.wait_for(TITLE_PROMPT, 120):
            fail("no title screen on the telnet line")
        play(c, d, "\r", {}, 120)
        for keys, answers in GAME:
            play(c, d, keys, answers, 120)
        c.send("q")
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and not c.wait_for(b"(Y/n)> ", 0.1):
            d.read_view(0)
        c.send("y")
        prompts = c.text.count(MAIN_PROMPT)
        deadline = time.monotonic() + 120
        while d.alive() and time.monotonic() < deadline:
            d.read_view(0.1)
            c.pump(0)
        c.close()
    finally:
        d.stop()
    if not os.path.exists(out):
        fail(f"no callgrind output:\n{open(d.err_path).read()[-2000:]}")
    if keep:
        shutil.copy(out, keep)
    report = subprocess.run(["callgrind_annotate", "--inclusive=yes", out], capture_output=True,
                            text=True, check=True).stdout
    total = view = 0
    for line in report.splitlines():
        m = re.match(r"\s*([\d,]+)\s+(\([^)]*\)\s+)?(\S.*)$", line)
        if not m:
            continue
        n = int(m.group(1).replace(",", ""))
        name = m.group(3)
        if "PROGRAM TOTALS" in name:
            total = n
        elif "SysopTerminal::present" in name and n > view:
            view = n
    return total, view, prompts


# ---- The report -------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--nodes", type=int, default=64)
    ap.add_argument("--callgrind", action="store_true")
    ap.add_argument("--keep", metavar="FILE", help="with --callgrind: keep callgrind's output there")
    ap.add_argument("--cost", action="store_true", help="latency, CPU per game and load figures")
    ap.add_argument("--against", metavar="OLD_BUILD_DIR", help="with --cost: the old build, measured beside")
    ap.add_argument("--rounds", type=int, default=20, help="with --cost: timed keys of each kind in a pass")
    ap.add_argument("--passes", type=int, default=3,
                    help="with --cost: passes of the timed keys, the builds taking turns; the median is shown")
    ap.add_argument("--loads", default="64,256", help="with --cost: counts of nodes for the load figures")
    ap.add_argument("--games", type=int, default=10, help="with --cost: games a node plays under load")
    ap.add_argument("--think", type=float, default=0.2, help="with --cost: seconds a slow caller thinks")
    args = ap.parse_args()
    if args.cost:
        import cost
        builds = ([args.against] if args.against else []) + [args.build]
        loads = [int(n) for n in args.loads.split(",") if n]
        root = tempfile.mkdtemp(prefix="tavro-cost-")
        try:
            cost.report(builds, args.rounds, loads, args.games, args.think, root, args.passes)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        return
    tavro = os.path.join(os.path.abspath(args.build), "tavro")
    if not os.access(tavro, os.X_OK):
        fail(f"no program {tavro} (build the tavro target first)")
    root = tempfile.mkdtemp(prefix="tavro-bench-")
    try:
        if args.callgrind:
            total, view, prompts = callgrind_game(tavro, root, args.keep)
            print(f"scripted game under callgrind ({prompts} main prompts): {total:,} instructions; "
                  f"the sysop's view {view:,} ({100 * view / max(total, 1):.1f} %)")
            return
        if not shutil.which("strace"):
            fail("strace is not installed (scripts/install-deps.sh bench)")
        print(f"tavro bench, {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, "
              f"load average {os.getloadavg()[0]:.1f}")
        start, start_floor = exec_to_first_screen(tavro, root, 10)
        view_calls, view_bytes = main_screen_writes(tavro, root, view=True)
        line_calls, line_bytes = main_screen_writes(tavro, root, view=False)
        answer, answer_floor = key_to_answer(tavro, root, 20)
        idle = idle_figures(tavro, root, args.seconds, args.nodes)
        rows = [
            ("exec to the first screen", f"{start:.1f} ms", f"{start_floor:.1f} ms (a bare process on a pty)"),
            ("peak memory at the first prompt", f"{idle['peak_kb'] / 1024:.1f} MB",
             f"{idle['floor_peak_kb'] / 1024:.1f} MB (a bare process)"),
            (f"idle {args.seconds:.0f} s, local, view on TAVRO_CONSOLE", f"{idle['local']:.3f} %", f"{idle['floor']:.3f} % (poll, 55 ms)"),
            (f"idle {args.seconds:.0f} s, local, sysop's view", f"{idle['view']:.3f} %", f"{idle['floor']:.3f} %"),
            (f"idle {args.seconds:.0f} s, telnet caller", f"{idle['line']:.3f} %", f"{idle['floor']:.3f} %"),
            ("main screen, sysop's terminal", f"{view_calls} writes, {view_bytes} B", "4 writes (budget)"),
            ("main screen, telnet line", f"{line_calls} writes, {line_bytes} B", "4 writes (budget)"),
            ("caller's key to the answer", f"{answer:.2f} ms", f"{answer_floor:.2f} ms (loopback round trip)"),
            (f"{args.nodes} idle nodes, {args.seconds:.0f} s, summed", f"{idle['many']:.3f} %",
             f"1.5 % (budget); {args.nodes * idle['floor']:.3f} % ({args.nodes} bare pollers)"),
        ]
        w0 = max(len(r[0]) for r in rows)
        w1 = max(len(r[1]) for r in rows)
        print(f"{'figure':<{w0}}  {'tavro':<{w1}}  floor")
        for a, b, c in rows:
            print(f"{a:<{w0}}  {b:<{w1}}  {c}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
