"""What the benchmarks share: a node (a copy of the demo), the built door
run on it, a telnet caller that keeps what it received, and the scripted
game a caller plays.  bench.py and cost.py both stand on it.
"""

import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLOCK = "TAVRO_CLOCK=2026-12-22T21:00:00,fast"
MAIN_PROMPT = b"Command? >"
TITLE_PROMPT = b"to continue"


def fail(message):
    sys.exit(f"bench: {message}")


# ---- A node: a copy of the demo and the door run on it ----------------------

def make_node(root, name, telnet):
    d = os.path.join(root, name)
    os.makedirs(d)
    for f in ("tavro.cfg", "DOOR.SYS", "tavro.ins"):
        src = os.path.join(TOP, "demo", f)
        if os.path.exists(src):
            shutil.copy(src, d)
    open(os.path.join(d, "tavro.usr"), "wb").close()  # a first caller plays at once
    if telnet:
        path = os.path.join(d, "DOOR.SYS")
        lines = open(path, "rb").read().split(b"\n")
        lines[0] = lines[0].replace(b"COM0:", b"COM1:")
        open(path, "wb").write(b"\n".join(lines))
    return d


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Door:
    """tavro on a node: with a pty as its controlling terminal (the sysop's
    view, `view` true), none (`view` false), or its view on a pty it is told
    of in TAVRO_CONSOLE (`view` "named", standard I/O the null device); and a
    telnet line or the local console.  A local session is refused without a
    view."""

    def __init__(self, tavro, node, view, port=None, wrap=()):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": node, "TERM": "xterm",
               "LANG": "C.UTF-8"}
        env.update([CLOCK.split("=", 1)])
        if port is not None:
            env["TAVRO_COM1"] = f"listen:127.0.0.1:{port}"
        if not view:
            env["TAVRO_CONSOLE"] = "none"
        self.err_path = os.path.join(node, "stderr.txt")
        argv = list(wrap) + [tavro, "tavro.cfg"]
        self.master = -1
        self.held_slave = -1
        self.screen = b""
        if view == "named":
            # The slave stays open here too, so the master never reads a
            # hang-up between the door's opening and closing it.
            self.master, self.held_slave = os.openpty()
            set_size(self.held_slave)
            env["TAVRO_CONSOLE"] = os.ttyname(self.held_slave)
            view = False
        if view:
            master, slave = os.openpty()
            set_size(slave)
            pid = os.fork()
            if pid == 0:
                try:
                    os.setsid()
                    import fcntl
                    import termios
                    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                    os.chdir(node)
                    # As a sysop starts it in a terminal; standard error is
                    # kept, for what the door says before its view is up.
                    err = os.open(self.err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                    os.dup2(slave, 0)
                    os.dup2(slave, 1)
                    os.dup2(err, 2)
                    os.closerange(3, 1024)
                    os.execvpe(argv[0], argv, env)
                finally:
                    os._exit(127)
            os.close(slave)
            self.master = master
            self.pid = pid
            self.proc = None
        else:
            self.proc = subprocess.Popen(argv, cwd=node, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=open(self.err_path, "wb"),
                                         start_new_session=True)
            self.pid = self.proc.pid
        self.started = time.monotonic()

    def read_view(self, seconds):
        """Reads the sysop's view's output for up to `seconds`."""
        if self.master < 0:
            return
        deadline = time.monotonic() + seconds
        for _ in range(10000):
            left = deadline - time.monotonic()
            r, _, _ = select.select([self.master], [], [], max(0, left))
            if not r:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.screen += data[-65536:] if len(self.screen) < 1 << 20 else b""

    def wait_view(self, text, seconds):
        deadline = time.monotonic() + seconds
        while text not in self.screen and self.master >= 0:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            r, _, _ = select.select([self.master], [], [], left)
            if not r:
                break
            try:
                data = os.read(self.master, 65536)
            except OSError:
                break
            if not data:
                break
            self.screen += data
        return text in self.screen

    def alive(self):
        try:
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
        except ChildProcessError:
            return False
        return pid == 0

    def stop(self):
        if self.alive():
            os.kill(self.pid, signal.SIGTERM)  # Ctrl-Break: the session closes in order
            deadline = time.monotonic() + 5
            while self.alive() and time.monotonic() < deadline:
                self.read_view(0.02)
            if self.alive():
                os.kill(self.pid, signal.SIGKILL)
                try:
                    os.waitpid(self.pid, 0)
                except ChildProcessError:
                    pass
        if self.master >= 0:
            os.close(self.master)
            self.master = -1
        if self.held_slave >= 0:
            os.close(self.held_slave)
            self.held_slave = -1


def set_size(fd):
    import fcntl
    import struct
    import termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


# ---- A telnet caller ---------------------------------------------------------

IAC, SB, SE = 255, 250, 240


class Caller:
    """A telnet client that keeps the text it received (protocol removed) and
    types keys."""

    def __init__(self, port, seconds):
        deadline = time.monotonic() + seconds
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() >= deadline:
                    raise
                time.sleep(0.02)
        self.sock.setblocking(False)
        self.text = bytearray()
        self.mark = 0
        self.state = 0  # 0 text, 1 after IAC, 2 option byte, 3 subnegotiation, 4 IAC in it

    def feed(self, data):
        for b in data:
            if self.state == 0:
                if b == IAC:
                    self.state = 1
                else:
                    self.text.append(b)
            elif self.state == 1:
                if b == IAC:
                    self.text.append(b)
                    self.state = 0
                elif b == SB:
                    self.state = 3
                elif 251 <= b <= 254:
                    self.state = 2
                else:
                    self.state = 0
            elif self.state == 2:
                self.state = 0
            elif self.state == 3:
                if b == IAC:
                    self.state = 4
            elif self.state == 4:
                self.state = 0 if b == SE else 3

    def pump(self, seconds):
        r, _, _ = select.select([self.sock], [], [], seconds)
        if not r:
            return True
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return True
        except OSError:
            return False
        if not data:
            return False
        self.feed(data)
        return True

    def wait_for(self, texts, seconds):
        """The first of `texts` to arrive after the mark; the mark moves past it."""
        if isinstance(texts, bytes):
            texts = [texts]
        deadline = time.monotonic() + seconds
        while True:
            found = [(self.text.find(t, self.mark), t) for t in texts]
            found = [(i, t) for i, t in found if i >= 0]
            if found:
                i, t = min(found)
                self.mark = i + len(t)
                return t
            left = deadline - time.monotonic()
            if left <= 0 or not self.pump(min(left, 0.5)):
                return None

    def send(self, keys):
        self.sock.sendall(keys.encode("latin-1"))

    def close(self):
        self.sock.close()

# ---- The scripted game -------------------------------------------------------

# Commands from the main prompt, each with its answers to the questions it
# may ask; an offer on arrival is answered "n".  The game ends at "q".
GAME = [
    ("b", {b"Which Item": "4", b"How many": "5\r"}),
    ("l", {b"Where to": "2"}),
    ("s", {b"Which Item": "4", b"How many": "\r"}),
    ("b", {b"Which Item": "3", b"How many": "2\r"}),
    ("l", {b"Where to": "3"}),
    ("t", {TITLE_PROMPT: "\r"}),
    ("l", {b"Where to": "1"}),
    ("s", {b"Which Item": "3", b"How many": "\r"}),
    ("l", {b"Where to": "4"}),
]


def play(caller, door, keys, answers, seconds):
    """Types `keys` and answers what the game asks until the main prompt,
    reading the sysop's view meanwhile."""
    caller.send(keys)
    answers = dict(answers)
    answers.setdefault(b"(y/N)> ", "n")
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        got = caller.wait_for([MAIN_PROMPT] + list(answers), 0.1)
        door.read_view(0)
        if got == MAIN_PROMPT:
            return
        if got is not None:
            caller.send(answers[got])
    fail(f"the scripted game stopped after {keys!r}:\n{bytes(caller.text[-400:])!r}")
