#!/usr/bin/env python3
"""Signals: the ways a session is cut off from outside, each at a wait.

    bench/signals.py BUILD_DIR [--rounds 20] [--points NAME,...]

A BBS hangs a node up with SIGHUP, then SIGTERM, then SIGKILL; the door must
end in order before the last comes.  A caller on a standard-I/O line plays,
and the cut comes at one of these points:

- prompt: the main screen's prompt of a second game, after a whole first
  one (SIGTERM, SIGINT, SIGHUP, and a standard output closed under the door,
  whose next write meets SIGPIPE);
- usr lock at admission: another process holds tavro.usr while the door
  admits its caller (it never lets go): the door gives up on the wait and
  says so on standard error;
- scr lock at the score: another process holds tavro.scr as the game ends,
  and lets go 0.3 s after the signal: the game's score is still recorded;
- usr lock at the close: another process holds tavro.usr as the session
  closes, and lets go 0.3 s after the signal: the player record is still
  appended;
- shell: the sysop's shell (F5 on the sysop's view, a terminal named in
  TAVRO_CONSOLE) runs a program that would sleep for a minute: it is hung
  up, and gone when the door has ended;
- listen: the wait for a listening port's caller: exit code 1 and a line
  on standard error;
- connect: connect:'s wait for a BBS port that never answers (its queue
  is full): exit code 1 and a line on standard error;
- connect lookup: connect:'s wait for a name server that never answers
  (the tests' preloaded one, BUILD_DIR/tests/libsilent_resolver.so; the
  point is left out without it): exit code 1 and a line on standard error;
- game end: another process holds tavro.scr from before the game's last
  move and never lets go; the cut comes at the key after that move, with
  pauses as long as a caller sees them: the score's wait, the failure's
  pause and the bulletins' all fit in the second, and the lost score is
  said on standard error;
- More: the instructions' More prompt;
- long output: the instructions without paging to a caller who has stopped
  reading (a 4 KB pipe), so the door waits for room on its line.

SIGTERM and SIGHUP come at each point (the prompt also SIGINT and the closed
output).  Every round must end by itself within one second of the cut, with
its exit code (0; 1 for listen and connect), and lose nothing (but the
game end's score, which another node never let be written): tavro.usr and tavro.scr
whole, the score list sorted and holding every finished game, the player
record of every finished session, both bulletins whole and showing the
list, and no temporary file left behind.

Prints, for each point and way, the rounds that ended in order, the slowest
end after the cut and the files found damaged; exits 1 unless every round
passed.  Figures of a run are in bench/README.md and the README
("Reliability").
"""
import argparse
import fcntl
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crash import (bulletin_shows, config_record, door_sys, players_sound, read,  # noqa: E402
                   score_list)

# A whole game (one flight, no top scores, another game), then a purchase in
# the second, which leaves the door at the main screen's prompt.
KEYS = b" B4\rL2XnyB4\r"
PROMPT = b"your Command? >"
F5 = b"\x1b[15~"
LIMIT_S = 1.0           # from the cut to the door's end
GIVE_UP_S = 10          # a round still running then is killed
F_SETPIPE_SZ = 1031
SIGNALS = {"SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT, "SIGHUP": signal.SIGHUP}


class SilentPort:
    """A port on 127.0.0.1 that never answers: its queue is full (one
    connection made and never taken), so further attempts go unanswered."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(0)
        self.port = self.listener.getsockname()[1]
        self.filler = socket.create_connection(("127.0.0.1", self.port))

    def close(self):
        self.filler.close()
        self.listener.close()


def connect_pending(port, seconds=10):
    """True once a socket of this machine waits for 127.0.0.1:port to answer."""
    want = "0100007F:%04X 02" % port
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with open("/proc/net/tcp") as f:
            if any(want in row for row in f):
                return True
        time.sleep(0.01)
    return False


class Lock:
    """A lock another node holds on a file of the game's, as flock does."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
        fcntl.flock(self.fd, fcntl.LOCK_EX)

    def release(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


class Reader:
    """Reads a descriptor of the door's as it comes, keeping what it read."""

    def __init__(self, fd):
        self.fd, self.data = fd, b""

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while self.fd >= 0:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            r, _, _ = select.select([self.fd], [], [], left)
            if not r:
                return
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.fd = -1
                return
            self.data += chunk

    def wait_for(self, text, count=1, seconds=10):
        deadline = time.monotonic() + seconds
        while self.data.count(text) < count and self.fd >= 0 and time.monotonic() < deadline:
            self.pump(min(0.1, max(0.0, deadline - time.monotonic())))
        return self.data.count(text) >= count


def write_node(folder, name, page_length="22"):
    with open(os.path.join(folder, "tavro.cfg"), "wb") as f:
        f.write(config_record())
    open(os.path.join(folder, "tavro.usr"), "wb").close()
    lines = door_sys(name).split(b"\r\n")
    lines[20] = page_length.encode()
    with open(os.path.join(folder, "DOOR.SYS"), "wb") as f:
        f.write(b"\r\n".join(lines))
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo", "tavro.ins"),
                os.path.join(folder, "tavro.ins"))


def files_damaged(folder, name, game_finished, session_recorded):
    """The files of the game's that are not as they must be."""
    damaged = []
    scores_bytes = read(os.path.join(folder, "tavro.scr"))
    scores = score_list(scores_bytes or b"")
    worths = [w for _, w in scores]
    if scores_bytes is not None and (len(scores_bytes) % 39 or worths != sorted(worths, reverse=True)):
        damaged.append("tavro.scr")
    elif game_finished and not any(n == name for n, _ in scores):
        damaged.append("tavro.scr (the game lost)")
    players = read(os.path.join(folder, "tavro.usr"))
    if not players_sound(players):
        damaged.append("tavro.usr")
    elif session_recorded and name.encode() not in (players or b""):
        damaged.append("tavro.usr (the player lost)")
    if game_finished:
        for b in ("BLT-PLN.TXT", "BLT-ANS.TXT"):
            data = read(os.path.join(folder, b))
            if data is None or not bulletin_shows(data, scores):
                damaged.append(b)
    damaged += [f for f in os.listdir(folder) if f.endswith("$")]
    return damaged


def silent_resolver(tavro):
    return os.path.join(os.path.dirname(tavro), "tests", "libsilent_resolver.so")


def one_round(tavro, point, way, n):
    """Returns (reached the point, exit code or None, seconds from the cut to
    the end, damaged files, a note)."""
    folder = tempfile.mkdtemp(prefix="tavro-signals-")
    name = "SIGNAL CALLER %d" % n
    procs, fds, locks = [], [], []
    silent = None
    try:
        write_node(folder, name, page_length="0" if point == "long output" else "22")
        env = dict(os.environ, TAVRO_COM1="stdio", TAVRO_CONSOLE="none",
                   TAVRO_CLOCK="2026-12-22T12:00:00,fast")
        game_finished = session_recorded = True
        expect_code = 0
        stdin = stdout = subprocess.PIPE
        view = None
        if point == "listen":
            env["TAVRO_COM1"] = "listen:0"
            stdin = subprocess.DEVNULL
            game_finished = session_recorded = False
            expect_code = 1
        if point == "usr lock at admission":
            locks.append(Lock(os.path.join(folder, "tavro.usr")))
            game_finished = session_recorded = False
        if point in ("connect", "connect lookup"):
            silent = SilentPort()
            env["TAVRO_COM1"] = "connect:%s:%d" % ("127.0.0.1" if point == "connect" else "bbs.invalid",
                                                    silent.port)
            if point == "connect lookup":
                env["LD_PRELOAD"] = silent_resolver(tavro)
                env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
            stdin = subprocess.DEVNULL
            game_finished = session_recorded = False
            expect_code = 1
        if point == "game end":
            env["TAVRO_CLOCK"] = "2026-12-22T12:00:00"   # pauses as a caller sees them
            game_finished = False   # its score is lost: the other node never lets go
        if point == "shell":
            script = os.path.join(folder, "shell.sh")
            with open(script, "w") as f:
                f.write("#!/bin/sh\necho $$ > shell.pid\nexec sleep 60\n")
            os.chmod(script, 0o755)
            env["COMSPEC"] = script
            master, slave = os.openpty()
            fds += [master, slave]
            env["TAVRO_CONSOLE"] = os.ttyname(slave)
            view = Reader(master)
        if point == "long output":
            out_r, out_w = os.pipe()
            fds.append(out_r)
            fcntl.fcntl(out_w, F_SETPIPE_SZ, 4096)
            stdout = out_w
        p = subprocess.Popen([tavro, "tavro.cfg"], cwd=folder, env=env, stdin=stdin, stdout=stdout,
                             stderr=subprocess.PIPE)
        procs.append(p)
        if point == "long output":
            os.close(out_w)
            out = Reader(out_r)
        else:
            out = Reader(p.stdout.fileno()) if p.stdout else None
        err = Reader(p.stderr.fileno())

        def keys(b):
            p.stdin.write(b)
            p.stdin.flush()

        reached = False
        if point == "listen":
            reached = err.wait_for(b"telnet 127.0.0.1 ")
        elif point == "usr lock at admission":
            keys(b"  ")
            reached = out.wait_for(b"to continue")
            time.sleep(1.5)   # well into the five seconds' wait
        elif point == "scr lock at the score":
            # The start reads the score list: the other node comes after it.
            keys(b" B4\r")
            reached = out.wait_for(PROMPT, 2)
            locks.append(Lock(os.path.join(folder, "tavro.scr")))
            keys(b"L2X")
            time.sleep(1.5)
            out.pump(0)
            reached = reached and b"view the Top Scores" not in out.data
        elif point == "connect":
            reached = connect_pending(silent.port)
        elif point == "connect lookup":
            reached = err.wait_for(b"silent resolver: asked")
        elif point == "game end":
            keys(b" ")
            reached = out.wait_for(PROMPT)
            locks.append(Lock(os.path.join(folder, "tavro.scr")))
            keys(b"L2")
            # The main screen again after the flight, its moves used up.
            reached = reached and out.wait_for(PROMPT, 2, seconds=30)
        elif point == "usr lock at the close":
            keys(b" B4\rL2Xn")
            reached = out.wait_for(b"another game")
            locks.append(Lock(os.path.join(folder, "tavro.usr")))
            keys(b"n")
            time.sleep(1.5)
        else:
            keys(KEYS)
            # The first game's prompts (before and after the purchase), then
            # the second game's two.
            reached = out.wait_for(PROMPT, 4)
            if point == "shell":
                reached = reached and view.wait_for(PROMPT)
                os.write(master, F5)
                reached = reached and out.wait_for(b"exited to DOS") and \
                    _wait_file(os.path.join(folder, "shell.pid"))
            elif point == "More":
                keys(b"I")
                reached = reached and out.wait_for(b"More")
            elif point == "long output":
                keys(b"I")
                time.sleep(0.5)   # the pipe fills and the door waits for room
                reached = reached and len(out.data) > 0

        cut = time.monotonic()
        if way == "closed output":
            p.stdout.close()
            out = None
            keys(b"T")   # a key whose answer the door must write
        else:
            p.send_signal(SIGNALS[way])
        released = False
        code = None
        while time.monotonic() - cut < GIVE_UP_S:
            if locks and not released and time.monotonic() - cut >= 0.3 and \
                    point not in ("usr lock at admission", "game end"):
                for lock in locks:
                    lock.release()
                released = True
            code = p.poll()
            if code is not None:
                break
            # Drain what the door writes, so it never waits on us (the long
            # output's caller has stopped reading for good).
            for r in (out if point != "long output" else None, err, view):
                if r:
                    r.pump(0.005)
        took = time.monotonic() - cut
        if code is None:
            p.kill()
            p.wait()
        err.pump(0.2)
        note = ""
        if point in ("usr lock at admission",) and b"held locked by another node" not in err.data:
            note = "nothing said on standard error"
        if point == "listen" and b"came while waiting for a caller" not in err.data:
            note = "nothing said on standard error"
        if point == "connect" and b"came while connecting to 127.0.0.1" not in err.data:
            note = "nothing said on standard error"
        if point == "connect lookup" and b"came while looking up the address" not in err.data:
            note = "nothing said on standard error"
        if point == "game end" and b"could not be written to tavro.scr" not in err.data:
            note = "the lost score not said on standard error"
        if point == "shell":
            pid = int(read(os.path.join(folder, "shell.pid")) or b"0")
            if pid and _alive(pid):
                note = "the shell's program is still running"
                os.kill(pid, signal.SIGKILL)
        damaged = files_damaged(folder, name, game_finished, session_recorded)
        ok_code = code == expect_code
        return reached, code, took, damaged, note, ok_code
    finally:
        for lock in locks:
            lock.release()
        if silent:
            silent.close()
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
            for f in (p.stdin, p.stdout, p.stderr):
                try:
                    if f:
                        f.close()
                except (BrokenPipeError, OSError):
                    pass
        for fd in fds:
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(folder, ignore_errors=True)


def _wait_file(path, seconds=5):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return True
        time.sleep(0.02)
    return False


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


POINTS = [
    ("prompt", ("SIGTERM", "SIGINT", "SIGHUP", "closed output")),
    ("usr lock at admission", ("SIGTERM", "SIGHUP")),
    ("scr lock at the score", ("SIGTERM", "SIGHUP")),
    ("usr lock at the close", ("SIGTERM", "SIGHUP")),
    ("shell", ("SIGTERM", "SIGHUP")),
    ("listen", ("SIGTERM", "SIGHUP")),
    ("connect", ("SIGTERM", "SIGHUP")),
    ("connect lookup", ("SIGTERM", "SIGHUP")),
    ("game end", ("SIGTERM", "SIGHUP")),
    ("More", ("SIGTERM", "SIGHUP")),
    ("long output", ("SIGTERM", "SIGHUP")),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--points", default="", help="a comma-separated choice of the points above")
    a = ap.parse_args()
    tavro = os.path.abspath(os.path.join(a.build, "tavro"))
    if not os.access(tavro, os.X_OK):
        sys.exit("%s: no program %s (build the tavro target first)" % (sys.argv[0], tavro))
    chosen = [p for p in a.points.split(",") if p]
    all_ok = True
    for point, ways in POINTS:
        if chosen and point not in chosen:
            continue
        if point == "connect lookup" and not os.path.exists(silent_resolver(tavro)):
            print("%-22s left out: no %s (build the tests)" % (point, silent_resolver(tavro)))
            continue
        for way in ways:
            in_order = bad = 0
            slowest = 0.0
            notes = []
            for n in range(a.rounds):
                reached, code, took, damaged, note, ok_code = one_round(tavro, point, way, n)
                bad += len(damaged)
                slowest = max(slowest, took)
                if reached and ok_code and took < LIMIT_S and not damaged and not note:
                    in_order += 1
                elif len(notes) < 3:
                    notes.append("round %d: %s, exit %s after %.2f s, damaged: %s%s" %
                                 (n, "at the point" if reached else "never reached the point",
                                  "none (still running after %d s)" % GIVE_UP_S if code is None else code,
                                  took, " ".join(damaged) or "nothing", "; " + note if note else ""))
            all_ok &= in_order == a.rounds
            print("%-22s %-13s ended in order: %2d of %d rounds; slowest %.2f s; files damaged %d" %
                  (point, way, in_order, a.rounds, slowest, bad))
            for note in notes:
                print("  " + note)
    sys.exit(0 if all_ok else 1)


if __name__ == "__main__":
    main()
