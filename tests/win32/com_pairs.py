#!/usr/bin/env python3
"""Null-modem cables for the Windows tests under wine.

Wine's COM ports are the Linux devices its prefix's dosdevices/comN links
name.  This makes PAIRS pairs of pseudo-terminals, links two free COM
numbers of the prefix to each pair's two ends, and relays the bytes between
them, as a null-modem cable would, while COMMAND runs; the pairs are handed
to it as TAVRO_TEST_COM_PAIRS=COMa:COMb,COMc:COMd,...  A pseudo-terminal
has no modem lines, so a hang-up travels the one way it can: when the
program on one end closes its port, the other end's device is closed too,
and a read there fails as on a line whose far side is gone.

    com_pairs.py [--pairs N] COMMAND...

Runs under wine's prefix (WINEPREFIX, else ~/.wine) and exits with
COMMAND's exit code; the links are removed at the end.
"""

import fcntl
import os
import select
import subprocess
import sys
import threading
import time
import tty

FIRST_PORT = 40
LAST_PORT = 250
LOOK_S = 0.01
# How long an end keeps its line after the far end hung up: time for
# the program there to read the last bytes.
GRACE_S = 0.3
DEBUG = bool(os.environ.get("TAVRO_COM_PAIRS_DEBUG"))


def dosdevices():
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    return os.path.join(prefix, "dosdevices")


def take_port(folder, target):
    """Links the first free COM number to `target`; returns its name, its
    link and the lock that keeps it this run's."""
    locks = os.path.join(folder, "..", "com_pairs.locks")
    os.makedirs(locks, exist_ok=True)
    for n in range(FIRST_PORT, LAST_PORT + 1):
        # A number is a run's while it holds the number's lock: a run that
        # was killed leaves its link, and the next to lock the number
        # replaces it.
        lock = os.open(os.path.join(locks, "com%d" % n), os.O_RDWR | os.O_CREAT, 0o644)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(lock)
            continue
        link = os.path.join(folder, "com%d" % n)
        fresh = link + ".new"
        if os.path.lexists(fresh):
            os.unlink(fresh)
        os.symlink(target, fresh)
        os.replace(fresh, link)
        return "COM%d" % n, link, lock
    raise SystemExit("com_pairs.py: no free COM number in the prefix")


class End:
    def __init__(self, folder):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.name, self.link, self.lock = take_port(folder, os.ttyname(slave))
        os.close(slave)
        self.opened = False  # a program has had the port open
        self.closed = False

    def slave_open(self):
        """True while some program holds the port's device open."""
        p = select.poll()
        p.register(self.master, select.POLLIN)
        return not any(ev & select.POLLHUP for _, ev in p.poll(0))


def drain(src, dst):
    """What `src` still holds goes to `dst` before `src` closes."""
    while True:
        ready, _, _ = select.select([src.master], [], [], 0)
        if not ready:
            return
        try:
            data = os.read(src.master, 4096)
        except OSError:
            return
        if not data:
            return
        if not dst.closed:
            os.write(dst.master, data)


def relay(pairs, stop):
    ends = [e for pair in pairs for e in pair]
    closing = {}  # end -> when its line goes, after its far side hung up
    while not stop.is_set():
        readable = [e for e in ends if not e.closed and e.opened]
        if readable:
            ready, _, _ = select.select([e.master for e in readable], [], [], LOOK_S)
        else:
            ready = []
            stop.wait(LOOK_S)
        now = time.monotonic()
        for a, b in pairs:
            for src, dst in ((a, b), (b, a)):
                if src.master in ready and not src.closed and not dst.closed:
                    try:
                        data = os.read(src.master, 4096)
                    except OSError:
                        data = b""
                    if data:
                        src.opened = True
                        os.write(dst.master, data)
            for end, other in ((a, b), (b, a)):
                if end.closed:
                    continue
                if end in closing:
                    if now >= closing[end]:
                        end.closed = True
                        os.close(end.master)
                    continue
                if end.slave_open():
                    if not end.opened and DEBUG:
                        print("com_pairs: %s opened" % end.name, file=sys.stderr, flush=True)
                    end.opened = True
                elif end.opened:
                    # This end hung up: what it sent last still reaches the
                    # other end, which then loses its line too, a moment
                    # later, as a modem's carrier drops after the last bytes.
                    if DEBUG:
                        print("com_pairs: %s hung up" % end.name, file=sys.stderr, flush=True)
                    drain(end, other)
                    end.closed = True
                    os.close(end.master)
                    if not other.closed:
                        closing[other] = now + GRACE_S


def main():
    args = sys.argv[1:]
    count = 2
    if args[:1] == ["--pairs"]:
        count = int(args[1])
        args = args[2:]
    if not args:
        raise SystemExit(__doc__)
    folder = dosdevices()
    # Made by wine with the prefix: one made here first would leave the
    # prefix without its drives.
    if not os.path.isdir(folder):
        raise SystemExit("com_pairs.py: no wine prefix at %s yet (wineboot --init makes it)" % os.path.dirname(folder))
    pairs = [(End(folder), End(folder)) for _ in range(count)]
    stop = threading.Event()
    thread = threading.Thread(target=relay, args=(pairs, stop), daemon=True)
    thread.start()
    env = dict(os.environ)
    env["TAVRO_TEST_COM_PAIRS"] = ",".join("%s:%s" % (a.name, b.name) for a, b in pairs)
    try:
        code = subprocess.call(args, env=env)
    finally:
        stop.set()
        thread.join()
        for pair in pairs:
            for e in pair:
                try:
                    os.unlink(e.link)
                except OSError:
                    pass
                os.close(e.lock)
                if not e.closed:
                    os.close(e.master)
    sys.exit(code)


if __name__ == "__main__":
    main()
