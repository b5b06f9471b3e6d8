"""What a played game costs: bench.py's --cost figures, for one build or an
old and a new one side by side.

- Latency: a caller's key to the last byte of the answer on a loopback
  telnet line, for a prompt (the buy key's question), a redraw (the main
  screen after the top scores) and a flight (fast clock), each beside the
  same run's floor: a tiny server that answers the same key with the same
  bytes at once.  A small C program on the caller's socket sends each timed
  key and reads its answer, so neither figure carries the Python caller's
  own cost.
- CPU per whole scripted game (the sysop's view up), with the caller
  answering each prompt at once and with a short think first.
- Load: NODES nodes in one game folder playing at once, callers on
  standard-I/O lines answering at once: games a second, the p50 and p99 of
  the key that ends a game (score, sort, bulletins), and records lost (the
  checks of load.py: must be 0).
"""

import contextlib
import io
import os
import re
import selectors
import shutil
import socket
import statistics
import subprocess
import sys
import time

import harness
import load
from crash import door_sys

PROMPT_KEY = "b"       # the buy question
REDRAW_KEY = "\r"      # at the top scores: the main screen again
FLIGHT_KEYS = "12"     # destinations, one a flight, in turn

FLOOR_SERVER_C = r"""
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
/* Answers each byte it reads with the file named for it, in one write. */
static char answers[256][16384];
static int sizes[256];
int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    FILE* f = fopen(argv[i + 1], "rb");
    if (!f) return 1;
    unsigned char k = (unsigned char)argv[i][0];
    sizes[k] = (int)fread(answers[k], 1, sizeof answers[k], f);
    fclose(f);
  }
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {0};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, (struct sockaddr*)&a, sizeof a);
  listen(s, 1);
  socklen_t n = sizeof a;
  getsockname(s, (struct sockaddr*)&a, &n);
  printf("%d\n", ntohs(a.sin_port));
  fflush(stdout);
  int c = accept(s, 0, 0);
  int one = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  unsigned char k;
  while (read(c, &k, 1) == 1) {
    if (sizes[k] > 0 && write(c, answers[k], (size_t)sizes[k]) != sizes[k]) return 1;
  }
  return 0;
}
"""


_nodes = 0


def new_node(root, name):
    """A fresh copy of the demo for one run."""
    global _nodes
    _nodes += 1
    return harness.make_node(root, f"{name}-{_nodes}", telnet=True)


def compile_c(root, name, source):
    src = os.path.join(root, name + ".c")
    exe = os.path.join(root, name)
    if not os.path.exists(exe):
        open(src, "w").write(source)
        cc = shutil.which("cc") or shutil.which("gcc")
        if not cc:
            harness.fail("no C compiler for the floor server")
        subprocess.run([cc, "-O2", "-o", exe, src], check=True)
    return exe


def settle(caller, quiet=0.3):
    """Reads until nothing came for `quiet` seconds."""
    while True:
        before = len(caller.text)
        caller.pump(quiet)
        if len(caller.text) == before:
            return


# Times a key on a socket it is handed, so that the figure is the line's
# and the door's, not the Python caller's: for each line of its input
# ("KEY-HEX TAIL-HEX TIMEOUT-MS") it sends the key, reads until the tail has
# come, and prints the nanoseconds from the send to the read that brought
# the tail's last byte (-1 when it timed out), and every byte it read in
# hex.
KEY_TIMER_C = r"""
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
static unsigned char buf[1 << 20];
static unsigned char key[64], tail[256];
static size_t unhex(const char* h, unsigned char* out, size_t cap) {
  size_t n = 0;
  while (h[0] && h[1] && n < cap) {
    unsigned v;
    sscanf(h, "%2x", &v);
    out[n++] = (unsigned char)v;
    h += 2;
  }
  return n;
}
static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}
int main(int argc, char** argv) {
  int fd = atoi(argv[1]);
  char k[256], tl[1024];
  int timeout_ms;
  while (scanf("%255s %1023s %d", k, tl, &timeout_ms) == 3) {
    size_t nk = unhex(k, key, sizeof key), nt = unhex(tl, tail, sizeof tail);
    size_t have = 0;
    long long t0 = now_ns(), done = -1;
    if (write(fd, key, nk) != (ssize_t)nk) return 1;
    while (done < 0) {
      long long left = timeout_ms - (now_ns() - t0) / 1000000;
      struct pollfd p = {fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, (int)left) <= 0) break;
      ssize_t r = read(fd, buf + have, sizeof buf - have);
      if (r <= 0) break;
      long long t = now_ns();
      size_t from = have > nt ? have - nt : 0;
      have += (size_t)r;
      if (memmem(buf + from, have - from, tail, nt)) done = t - t0;
    }
    printf("%lld ", done);
    for (size_t i = 0; i < have; i++) printf("%02x", buf[i]);
    printf("\n");
    fflush(stdout);
  }
  return 0;
}
"""

_timers = {}


def key_timer(caller):
    """The C key timer on this caller's socket, started once."""
    t = _timers.get(id(caller))
    if t is None:
        exe = compile_c(caller.root, "key_timer", KEY_TIMER_C)
        fd = caller.sock.fileno()
        t = subprocess.Popen([exe, str(fd)], pass_fds=[fd], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True, bufsize=1)
        _timers[id(caller)] = t
    return t


def stop_timers():
    for t in _timers.values():
        t.stdin.close()
        t.wait()
    _timers.clear()


def timed(caller, key, tail, seconds=10):
    """Sends `key` and returns (ms to the last byte, the answer), the answer
    being complete once it holds `tail`; None if it never does."""
    start = len(caller.text)
    t = key_timer(caller)
    # The tail as the line carries it: a 255 is doubled by telnet.
    wire_tail = bytes(tail).replace(b"\xff", b"\xff\xff")
    t.stdin.write(f"{key.encode('latin-1').hex()} {wire_tail.hex()} {int(seconds * 1000)}\n")
    answer = t.stdout.readline().split()
    if not answer:
        harness.fail("the key timer stopped")
    caller.feed(bytes.fromhex(answer[1]) if len(answer) > 1 else b"")
    i = caller.text.find(tail, start)
    if answer[0] == "-1" or i < 0:
        return None
    caller.mark = i + len(tail)
    return int(answer[0]) / 1e6, bytes(caller.text[start:i + len(tail)])


def learn(caller, key):
    """The whole answer to `key`, read until the line is quiet."""
    start = len(caller.text)
    caller.send(key)
    settle(caller)
    caller.mark = len(caller.text)
    return bytes(caller.text[start:])


def tail_of(answer):
    return answer[-24:]


def door_latency(tavro, root, rounds):
    """Per kind: (median ms, the answer's bytes)."""
    node = new_node(root, "latency")
    port = harness.free_port()
    d = harness.Door(tavro, node, view=False, port=port)
    result = {}
    try:
        c = harness.Caller(port, 10)
        c.root = root
        c.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if not c.wait_for(harness.TITLE_PROMPT, 10):
            harness.fail("no title screen on the telnet line")
        c.send("\r")
        if not c.wait_for(harness.MAIN_PROMPT, 10):
            harness.fail("no main screen on the telnet line")
        settle(c)

        # A prompt: the buy key's question, and Enter back to the main prompt.
        answer = learn(c, PROMPT_KEY)
        learn(c, "\r")
        times = []
        for _ in range(rounds):
            got = timed(c, PROMPT_KEY, tail_of(answer))
            if got is None:
                harness.fail("no answer to the buy key")
            times.append(got[0])
            learn(c, "\r")
        result["prompt"] = (statistics.median(times), answer)

        # A redraw: the main screen after the top scores.
        learn(c, "t")
        answer = learn(c, REDRAW_KEY)
        times = []
        for _ in range(rounds):
            learn(c, "t")
            got = timed(c, REDRAW_KEY, tail_of(answer))
            if got is None:
                harness.fail("no main screen after the top scores")
            times.append(got[0])
        result["redraw"] = (statistics.median(times), answer)

        # Flights: to and fro; an offer on arrival is declined and the round
        # not counted, and a game at its move limit is ended for another.
        times = []
        flight_answer = None
        main_tail = tail_of(result["redraw"][1])
        for i in range(rounds * 3):
            if len(times) >= rounds:
                break
            asked = learn(c, "l")
            if b"Where to" not in asked:
                # The move limit: no top scores, another game.
                learn(c, "n")
                learn(c, "y")
                continue
            got = timed(c, FLIGHT_KEYS[i % 2], main_tail, 2)
            if got is None:
                # An offer or an event asked something: declined, not counted.
                settle(c)
                for _ in range(5):
                    if c.text.rfind(harness.MAIN_PROMPT) > len(c.text) - 40:
                        break
                    learn(c, "n")
                continue
            ms, ans = got
            settle(c, 0.1)
            if len(c.text) > c.mark:  # more came after the main prompt: not a plain flight
                continue
            if flight_answer is None or len(ans) < len(flight_answer):
                flight_answer = ans
            times.append(ms)
        if not times:
            harness.fail("no plain flight in the rounds")
        result["flight"] = (statistics.median(times), flight_answer)
        c.close()
    finally:
        stop_timers()
        d.stop()
    return result


def floor_latency(root, answers, rounds):
    """Per kind: median ms from a key to the last byte of the same answer
    sent at once by a bare server."""
    exe = compile_c(root, "floor_server", FLOOR_SERVER_C)
    args = [exe]
    keys = {"prompt": "p", "redraw": "r", "flight": "f"}
    for kind, (_, answer) in answers.items():
        path = os.path.join(root, f"answer-{kind}")
        open(path, "wb").write(answer)
        args += [keys[kind], path]
    srv = subprocess.Popen(args, stdout=subprocess.PIPE)
    port = int(srv.stdout.readline())
    result = {}
    try:
        c = harness.Caller(port, 5)
        c.root = root
        c.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for kind, (_, answer) in answers.items():
            times = []
            for _ in range(rounds):
                got = timed(c, keys[kind], tail_of(answer))
                if got is None:
                    harness.fail("the floor server did not answer")
                times.append(got[0])
                time.sleep(0.01)
            result[kind] = statistics.median(times)
        c.close()
    finally:
        stop_timers()
        srv.kill()
        srv.wait()
    return result


def game_cpu(tavro, root, think):
    """CPU ms of one whole scripted game (the sysop's view up, a telnet
    caller): from the start to the exit, the caller waiting `think` seconds
    before each key."""
    node = new_node(root, "cpu")
    port = harness.free_port()
    # perf counts the CPU to the nanosecond; the kernel's own count for a
    # child goes by scheduler ticks, a few ms each.
    counted = os.path.join(node, "task-clock.txt")
    wrap = ("perf", "stat", "-x,", "-e", "task-clock", "-o", counted) if shutil.which("perf") else ()
    d = harness.Door(tavro, node, view=True, port=port, wrap=wrap)
    try:
        c = harness.Caller(port, 10)
        if not c.wait_for(harness.TITLE_PROMPT, 10):
            harness.fail("no title screen on the telnet line")

        def play(keys, answers):
            if think:
                play_slowly(c, d, keys, answers, think)
            else:
                harness.play(c, d, keys, answers, 30)

        play("\r", {})
        for keys, answers in harness.GAME:
            play(keys, answers)
        if think:
            time.sleep(think)
        c.send("q")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not c.wait_for(b"(Y/n)> ", 0.1):
            d.read_view(0)
        if think:
            time.sleep(think)
        c.send("y")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            d.read_view(0.05)
            c.pump(0)
            pid, status, usage = os.wait4(d.pid, os.WNOHANG)
            if pid == d.pid:
                c.close()
                if wrap:
                    for line in open(counted):
                        if ",task-clock," in line:
                            return float(line.split(",")[0])
                return (usage.ru_utime + usage.ru_stime) * 1000
        harness.fail("the scripted game did not end")
    finally:
        d.stop()


def play_slowly(caller, door, keys, answers, think):
    """harness.play with a think before every key."""
    time.sleep(think)
    caller.send(keys)
    answers = dict(answers)
    answers.setdefault(b"(y/N)> ", "n")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        got = caller.wait_for([harness.MAIN_PROMPT] + list(answers), 0.1)
        door.read_view(0)
        if got == harness.MAIN_PROMPT:
            return
        if got is not None:
            time.sleep(think)
            caller.send(answers[got])
    harness.fail(f"the scripted game stopped after {keys!r}")


# ---- Load --------------------------------------------------------------------

# One game of load.py's, key by key, each with the text that ends its
# answer.  The key after the flight ends the game (score, sort, bulletins).
GAME_STEPS = [
    ("B", b"Which Item"),
    ("4", b"How many"),
    ("\r", b"Command? >"),
    ("L", b"Where to"),
    ("2", b"Command? >"),
    ("X", b"Top Scores? (Y/n)>"),
]
END_KEY = 5  # index of the game-end key in GAME_STEPS
OFFER = b"(y/N)> "


class Node:
    """One node's caller on a standard-I/O line, answering at once."""

    def __init__(self, tavro, folder, drives, node, games):
        self.tavro, self.folder, self.drives, self.node = tavro, folder, drives, node
        self.left = games
        self.session = 0
        self.results = []
        self.end_ms = []
        self.proc = None
        self.start_session()

    def start_session(self):
        self.session += 1
        self.games = min(load.GAMES_A_DAY, self.left)
        self.left -= self.games
        self.name = "NODE %02d CALLER %d" % (self.node, self.session)
        with open(os.path.join(self.drives, "N%02d" % self.node, "DOOR.SYS"), "wb") as f:
            f.write(door_sys(self.name))
        env = dict(os.environ, TAVRO_COM1="stdio", TAVRO_CONSOLE="none", TAVRO_CLOCK=load.CLOCK,
                   TAVRO_DRIVE_C=self.drives)
        self.proc = subprocess.Popen([self.tavro, "n%02d.cfg" % self.node], cwd=self.folder, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     bufsize=0)
        self.out = bytearray()
        self.at = 0
        # The script: the title's key, then the games; the answer to the
        # top scores, then another game or, after the last, none.
        self.steps = [(" ", b"Command? >")]
        for g in range(self.games):
            self.steps += GAME_STEPS
            if g < self.games - 1:
                self.steps += [("n", b"another game?"), ("y", b"Command? >")]
            elif self.games < load.GAMES_A_DAY:
                self.steps += [("n", b"another game?"), ("n", None)]
            else:
                self.steps += [("n", None)]
        self.step = -1
        self.waiting = b"to continue"
        self.sent_at = None

    def send_next(self):
        self.step += 1
        key, self.waiting = self.steps[self.step]
        self.sent_at = time.monotonic()
        try:
            self.proc.stdin.write(key.encode())
        except BrokenPipeError:
            pass

    def fed(self, data, now):
        """New output; True while the session goes on."""
        self.out += data
        while self.waiting is not None:
            hit = self.out.find(OFFER, self.at)
            want = self.out.find(self.waiting, self.at)
            if hit >= 0 and (want < 0 or hit < want):
                self.at = hit + len(OFFER)
                try:
                    self.proc.stdin.write(b"n")
                except BrokenPipeError:
                    pass
                continue
            if want < 0:
                return True
            self.at = want + len(self.waiting)
            if self.step >= 0 and self.steps[self.step][0] == "X" and self.sent_at is not None:
                self.end_ms.append((now - self.sent_at) * 1000)
            if self.step + 1 >= len(self.steps):
                return True
            self.send_next()
        return True

    def ended(self):
        """The door closed its output: the session is over."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        code = self.proc.wait()
        out = bytes(self.out)
        worths = []
        at = 0
        for end in re.finditer(re.escape(load.GAME_END), out):
            shown = load.BALANCE.findall(out, at, end.start())
            worths.append(int(shown[-1]) if shown else None)
            at = end.end()
        if b"ERROR opening TAVRO.USR" in out:
            worths.append("refused")
        self.results.append((self.name, worths, code, self.proc.stderr.read().decode("utf-8", "replace"),
                             self.games))
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.proc = None
        if self.left > 0:
            self.start_session()
            return True
        return False


def load_run(tavro, root, nodes, games):
    """(games a second, p50 ms, p99 ms, records lost, problems)."""
    top = new_node(root, f"load-{nodes}")
    folder = os.path.join(top, "game")
    drives = os.path.join(top, "c")
    os.makedirs(folder)
    open(os.path.join(folder, "tavro.usr"), "wb").close()
    for node in range(nodes):
        os.makedirs(os.path.join(drives, "N%02d" % node))
        with open(os.path.join(folder, "n%02d.cfg" % node), "wb") as f:
            f.write(load.node_config(node))
    sel = selectors.DefaultSelector()
    cpu0 = os.times()
    t0 = time.monotonic()
    live = []
    for n in range(nodes):
        node = Node(tavro, folder, drives, n, games)
        sel.register(node.proc.stdout, selectors.EVENT_READ, node)
        live.append(node)
    running = nodes
    deadline = t0 + 600
    while running and time.monotonic() < deadline:
        for key, _ in sel.select(1):
            node = key.data
            data = os.read(key.fileobj.fileno(), 65536)
            now = time.monotonic()
            if data:
                node.fed(data, now)
                continue
            sel.unregister(key.fileobj)
            if node.ended():
                sel.register(node.proc.stdout, selectors.EVENT_READ, node)
            else:
                running -= 1
    elapsed = time.monotonic() - t0
    cpu1 = os.times()
    # Every session has been waited for: the children's CPU is all of theirs.
    cpu_s = (cpu1.children_user - cpu0.children_user) + (cpu1.children_system - cpu0.children_system)
    if running:
        harness.fail(f"{running} nodes did not finish their games")
    results = [r for node in live for r in node.results]
    end_ms = sorted(ms for node in live for ms in node.end_ms)

    class Args:
        pass

    a = Args()
    a.nodes, a.games = nodes, games
    text = io.StringIO()
    with contextlib.redirect_stdout(text):
        ok = load.report(results, folder, a)
    report = text.getvalue()
    lost = int(re.search(r"records lost: (\d+)", report).group(1))
    finished = int(re.search(r"games finished: (\d+)", report).group(1))
    problems = [] if ok else [line.strip() for line in report.splitlines() if line.startswith("  ")][:5]
    shutil.rmtree(top, ignore_errors=True)

    def pct(p):
        return end_ms[min(len(end_ms) - 1, int(p / 100 * len(end_ms)))] if end_ms else float("nan")

    return finished / elapsed, pct(50), pct(99), lost, problems, cpu_s * 1000 / max(finished, 1), cpu_s / elapsed


# ---- The report --------------------------------------------------------------

def latency_passes(tavros, root, rounds, passes):
    """Per build: (latency, floors), each kind's the median of `passes`
    passes.  The builds take turns pass by pass: a shared machine's speed
    drifts from minute to minute, by as much as twice, and each build then
    meets the same drift."""
    runs = [[] for _ in tavros]
    for _ in range(passes):
        for i, tavro in enumerate(tavros):
            latency = door_latency(tavro, root, rounds)
            runs[i].append((latency, floor_latency(root, latency, rounds)))
    result = []
    for passes_of in runs:
        latency = {kind: (statistics.median(p[0][kind][0] for p in passes_of), passes_of[0][0][kind][1])
                   for kind in passes_of[0][0]}
        floors = {kind: statistics.median(p[1][kind] for p in passes_of) for kind in passes_of[0][1]}
        result.append((latency, floors))
    return result


def measure(tavro, root, latency, floors, loads, games, think):
    cpu_at_once = statistics.median(game_cpu(tavro, root, 0) for _ in range(3))
    cpu_thinking = game_cpu(tavro, root, think)
    loaded = {n: load_run(tavro, root, n, games) for n in loads}
    return latency, floors, cpu_at_once, cpu_thinking, loaded


def rows_of(m, loads, think):
    latency, floors, cpu_at_once, cpu_thinking, loaded = m
    rows = []
    names = {"prompt": "key to last byte: a prompt", "redraw": "key to last byte: a redraw",
             "flight": "key to last byte: a flight"}
    for kind in ("prompt", "redraw", "flight"):
        ms, answer = latency[kind]
        rows.append((f"{names[kind]} ({len(answer)} B)",
                     f"{ms:.3f} ms ({ms / floors[kind]:.1f}x floor {floors[kind]:.3f})"))
    rows.append(("CPU per scripted game, answers at once", f"{cpu_at_once:.0f} ms"))
    rows.append((f"CPU per scripted game, {think * 1000:.0f} ms think", f"{cpu_thinking:.0f} ms"))
    for n in loads:
        gps, p50, p99, lost, problems, cpu_game, cores = loaded[n]
        rows.append((f"{n} nodes: games a second", f"{gps:.1f}"))
        rows.append((f"{n} nodes: CPU a game, cores busy", f"{cpu_game:.1f} ms, {cores:.1f}"))
        rows.append((f"{n} nodes: game-end key p50 / p99", f"{p50:.1f} / {p99:.1f} ms"))
        rows.append((f"{n} nodes: records lost", f"{lost}" + (f" ({'; '.join(problems)})" if problems else "")))
    return rows


GOALS = [
    "<= 0.15 ms (2x floor)", "<= 0.5 ms (6x floor)", "<= 0.3 ms", "<= 25 ms", "<= 25 ms",
]


def report(builds, rounds, loads, games, think, root, passes=3):
    print(f"tavro cost, {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, "
          f"load average {os.getloadavg()[0]:.1f}")
    tavros = []
    for b in builds:
        tavro = os.path.join(os.path.abspath(b), "tavro")
        if not os.access(tavro, os.X_OK):
            harness.fail(f"no program {tavro}")
        tavros.append(tavro)
    latencies = latency_passes(tavros, root, rounds, passes)
    measured = []
    for tavro, (latency, floors) in zip(tavros, latencies):
        measured.append(rows_of(measure(tavro, root, latency, floors, loads, games, think), loads, think))
    goals = list(GOALS)
    for _ in loads:
        goals += ["(old x5 at 256)", "", "p50 <= 50, p99 <= 500 ms", "0"]
    heads = ["figure"] + [os.path.basename(os.path.abspath(b)) for b in builds] + ["goal"]
    table = []
    for i, (name, _) in enumerate(measured[0]):
        table.append([name] + [m[i][1] for m in measured] + [goals[i] if i < len(goals) else ""])
    if len(builds) == 2:
        heads.insert(3, "new / old")
        for i, row in enumerate(table):
            a = re.match(r"[\d.]+", measured[0][i][1])
            b = re.match(r"[\d.]+", measured[1][i][1])
            ratio = f"{float(b.group()) / float(a.group()):.2f}" if a and b and float(a.group()) else ""
            row.insert(3, ratio)
    widths = [max(len(str(r[k])) for r in table + [heads]) for k in range(len(heads))]
    print("  ".join(h.ljust(w) for h, w in zip(heads, widths)))
    for r in table:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))
    sys.stdout.flush()
