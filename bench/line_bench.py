#!/usr/bin/env python3
"""The caller's line measured, a telnet caller side by side with a local session.

    bench/line_bench.py BUILD_DIR [IDLE_SECONDS]

Runs the built tavro on a copy of the demo twice: once with a telnet caller on
COM1 (TAVRO_COM1=listen:0, the caller a socket of this script on 127.0.0.1),
once as a local session on a pseudo-terminal of its own (the sysop's view).
For each it prints:

  - writes and bytes for one full main screen (under strace: the write calls
    the door makes to the caller's socket, or to the sysop's terminal, from
    the key that asks for the screen to the screen complete); budget 4 writes
    on the telnet line;
  - a key to its complete answer ("q" to "Quit to BBS? (Y/n)>", and "n" back
    to the whole main screen), the median and the worst of 20 (pauses aside:
    the clock is fast); budget 2 ms on loopback;
  - CPU used while the caller sits at the command prompt for IDLE_SECONDS
    (default 30), as a share of one core; budget 0.5 %.

Measure a build without sanitizers (they multiply the cost of every poll).
Exits 1 when a telnet figure is over its budget.
"""
import os
import pty
import re
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import functools
import termios

print = functools.partial(print, flush=True)

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLOCK = "TAVRO_CLOCK=2026-12-22T21:00:00,fast"
PROMPT = b"your Command? >"


def demo_copy(remote):
    run = tempfile.mkdtemp(prefix="tavro-line-bench-")
    for name in ("tavro.cfg", "DOOR.SYS", "tavro.ins"):
        shutil.copy(os.path.join(TOP, "demo", name), run)
    open(os.path.join(run, "tavro.usr"), "wb").close()
    if remote:
        path = os.path.join(run, "DOOR.SYS")
        data = open(path, "rb").read().replace(b"COM0:", b"COM1:", 1)
        open(path, "wb").write(data)
    return run


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Telnet:
    """The caller: a socket; the door's telnet offers are taken as they come
    (a modern client agrees to them), only the data is looked at."""

    def __init__(self, build, run, strace_log=None):
        env = dict(os.environ, TAVRO_CONSOLE="none", TAVRO_COM1="listen:0")
        env["TAVRO_CLOCK"] = CLOCK.split("=", 1)[1]
        cmd = [os.path.join(build, "tavro"), "tavro.cfg"]
        if strace_log:
            cmd = ["strace", "-f", "-qq", "-ttt", "-e", "trace=write,sendto,accept4", "-s", "0", "-o", strace_log] + cmd
        self.proc = subprocess.Popen(cmd, cwd=run, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = b""
        while b"telnet 127.0.0.1 " not in err or not err.endswith(b"\n"):
            chunk = os.read(self.proc.stderr.fileno(), 4096)
            if not chunk:
                raise SystemExit("tavro ended before it listened: " + err.decode(errors="replace"))
            err += chunk
        port = int(re.search(rb"telnet 127\.0\.0\.1 (\d+)", err).group(1))
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.seen = b""

    def pid(self):
        return self.proc.pid

    def send(self, keys):
        self.sock.sendall(keys)

    def read_until(self, text, timeout=10):
        """Reads until `text` has come since the call; the time it came."""
        start = len(self.seen)
        end = time.monotonic() + timeout
        while text not in self.seen[start:]:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                raise SystemExit(f"no {text!r} from the door")
            data = self.sock.recv(65536)
            if not data:
                raise SystemExit("the door hung up")
            self.seen += data
        return time.monotonic()

    def quiet(self, seconds=0.3):
        while select.select([self.sock], [], [], seconds)[0]:
            data = self.sock.recv(65536)
            if not data:
                return
            self.seen += data

    def close(self):
        self.sock.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Local:
    """The sysop at the PC's own keyboard: the view on a pseudo-terminal."""

    def __init__(self, build, run, strace_log=None):
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        env["TAVRO_CLOCK"] = CLOCK.split("=", 1)[1]
        env.pop("TAVRO_CONSOLE", None)
        cmd = [os.path.join(build, "tavro"), "tavro.cfg"]
        if strace_log:
            cmd = ["strace", "-f", "-qq", "-ttt", "-e", "trace=write,openat", "-s", "0", "-o", strace_log] + cmd
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(run)
            os.execvpe(cmd[0], cmd, env)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 90, 0, 0))
        self.child, self.fd, self.seen = pid, fd, b""
        self.traced = bool(strace_log)

    def pid(self):
        if not self.traced:
            return self.child
        # strace's child is the door.
        out = subprocess.run(["pgrep", "-P", str(self.child)], capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else self.child

    def send(self, keys):
        os.write(self.fd, keys)

    def read_until(self, text, timeout=10):
        start = len(self.seen)
        end = time.monotonic() + timeout
        while text not in self.seen[start:]:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise SystemExit(f"no {text!r} on the sysop's view")
            self.seen += os.read(self.fd, 65536)
        return time.monotonic()

    def quiet(self, seconds=0.3):
        while select.select([self.fd], [], [], seconds)[0]:
            try:
                self.seen += os.read(self.fd, 65536)
            except OSError:
                return

    def close(self):
        # Ctrl-Break first (the session closes in order), then for good.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.kill(self.child, sig)
            except ProcessLookupError:
                break
            end = time.monotonic() + 5
            while time.monotonic() < end:
                self.quiet(0.05)
                try:
                    if os.waitpid(self.child, os.WNOHANG)[0] == self.child:
                        os.close(self.fd)
                        return
                except ChildProcessError:
                    os.close(self.fd)
                    return
        os.close(self.fd)


def to_main_screen(s):
    s.read_until(b"to continue")
    s.quiet()
    t0 = time.time()
    s.send(b"\r")
    s.read_until(PROMPT)
    s.quiet()
    return t0, time.time()


def writes_per_main_screen(kind, build):
    """Write calls and bytes of one main screen, from an strace log."""
    if not shutil.which("strace"):
        return None
    run = demo_copy(kind is Telnet)
    log = os.path.join(run, "strace.txt")
    s = kind(build, run, log)
    try:
        t0, t1 = to_main_screen(s)
    finally:
        s.close()
    lines = open(log).read().splitlines()
    shutil.rmtree(run, ignore_errors=True)
    # The descriptor that carries the screen: the accepted socket, or every
    # descriptor but standard error for the sysop's view.
    sock = None
    for line in lines:
        m = re.search(r"accept4\(.*\) = (\d+)$", line)
        if m:
            sock = m.group(1)
    calls = total = 0
    for line in lines:
        m = re.match(r"\d+\s+(\d+\.\d+) (write|sendto)\((\d+),.*\) = (\d+)$", line)
        if not m or not (t0 <= float(m.group(1)) <= t1):
            continue
        fd = m.group(3)
        if (sock is not None and fd != sock) or fd == "2":
            continue
        calls += 1
        total += int(m.group(4))
    return calls, total


def key_latency(s):
    """A key to its whole answer, 20 times: q -> the question, n -> the screen."""
    small, full = [], []
    for _ in range(20):
        t = time.monotonic()
        s.send(b"q")
        small.append(s.read_until(b"(Y/n)>") - t)
        s.quiet(0.05)
        t = time.monotonic()
        s.send(b"n")
        full.append(s.read_until(PROMPT) - t)
        s.quiet(0.05)
    return small, full


def idle_share(s, seconds):
    pid = s.pid()
    c0, t0 = cpu_seconds(pid), time.monotonic()
    s.quiet(seconds)
    c1, t1 = cpu_seconds(pid), time.monotonic()
    return (c1 - c0) / (t1 - t0) * 100


def ms(values):
    return f"median {statistics.median(values) * 1000:.2f} ms, worst {max(values) * 1000:.2f} ms"


def main():
    if len(sys.argv) < 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    idle = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    if not os.access(os.path.join(build, "tavro"), os.X_OK):
        print(f"{sys.argv[0]}: no program {build}/tavro (build the tavro target first)", file=sys.stderr)
        return 2
    over = False
    for name, kind in (("telnet caller", Telnet), ("local session", Local)):
        print(f"== {name}")
        w = writes_per_main_screen(kind, build)
        if w is None:
            print("main screen: strace is not installed, not measured")
        else:
            print(f"main screen: {w[0]} writes, {w[1]} bytes" + (" (budget 4 writes)" if kind is Telnet else ""))
            over |= kind is Telnet and w[0] > 4
        run = demo_copy(kind is Telnet)
        s = kind(build, run)
        try:
            to_main_screen(s)
            small, full = key_latency(s)
            print(f"key to answer: 'q' to its question {ms(small)}; 'n' to the whole screen {ms(full)}"
                  + (" (budget 2 ms)" if kind is Telnet else ""))
            over |= kind is Telnet and statistics.median(full) > 0.002
            share = idle_share(s, idle)
            print(f"idle at the prompt for {idle:.0f} s: {share:.3f} % of one core"
                  + (" (budget 0.5 %)" if kind is Telnet else ""))
            over |= kind is Telnet and share > 0.5
        finally:
            s.close()
            shutil.rmtree(run, ignore_errors=True)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
