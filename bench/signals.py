#!/usr/bin/env python3
"""Signals: the ways a session is cut off from outside, each in mid-game.

    bench/signals.py BUILD_DIR [--rounds 20]

For each of SIGTERM, SIGINT, SIGHUP and a standard output closed under the
door (the BBS's end of a standard-I/O line going away, so that the door's
next write meets SIGPIPE), a caller on a standard-I/O line plays a whole
game, starts a second one and buys, and at the main screen's prompt the cut
comes.  The session must then end by itself within ten seconds with exit
code 0, and leave its files intact: tavro.usr and tavro.scr whole records
(the score list sorted and holding the finished game), both bulletins whole
and showing that list, no temporary file left behind.

Prints, for each way, the rounds that ended in order and the files checked
and found damaged; exits 1 unless every round passed.  Figures of a run are
in the README ("Reliability").
"""
import argparse
import os
import re
import select
import shutil
import signal
import struct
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


def wait_idle(out_fd, want_prompts, limit_s=10):
    """Reads the door's output until the prompt has come `want_prompts` times."""
    seen, data = 0, b""
    deadline = time.monotonic() + limit_s
    while seen < want_prompts and time.monotonic() < deadline:
        r, _, _ = select.select([out_fd], [], [], 0.2)
        if r:
            chunk = os.read(out_fd, 65536)
            if not chunk:
                break
            data += chunk
            seen = data.count(PROMPT)
    return seen >= want_prompts


def one_round(tavro, way, n):
    folder = tempfile.mkdtemp(prefix="tavro-signals-")
    try:
        with open(os.path.join(folder, "tavro.cfg"), "wb") as f:
            f.write(config_record())
        open(os.path.join(folder, "tavro.usr"), "wb").close()
        with open(os.path.join(folder, "DOOR.SYS"), "wb") as f:
            f.write(door_sys("SIGNAL CALLER %d" % n))
        env = dict(os.environ, TAVRO_COM1="stdio", TAVRO_CONSOLE="none",
                   TAVRO_CLOCK="2026-12-22T12:00:00,fast")
        p = subprocess.Popen([tavro, "tavro.cfg"], cwd=folder, env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        p.stdin.write(KEYS)
        p.stdin.flush()
        # The first game's prompts (before and after the purchase), then the
        # second game's two.
        reached = wait_idle(p.stdout.fileno(), 4)
        if way == "closed output":
            p.stdout.close()
            p.stdin.write(b"T")   # a key whose answer the door must write
            p.stdin.flush()
        else:
            p.send_signal({"SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT, "SIGHUP": signal.SIGHUP}[way])
        try:
            if way != "closed output":
                # Drain what the door still writes, so it never waits on us.
                while True:
                    r, _, _ = select.select([p.stdout], [], [], 10)
                    if not r or not os.read(p.stdout.fileno(), 65536):
                        break
            code = p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            code = None
        try:
            p.stdin.close()
        except BrokenPipeError:
            pass

        damaged = []
        scores_bytes = read(os.path.join(folder, "tavro.scr")) or b""
        scores = score_list(scores_bytes)
        worths = [w for _, w in scores]
        if len(scores_bytes) % 39 or worths != sorted(worths, reverse=True) or not scores:
            damaged.append("tavro.scr")
        if not players_sound(read(os.path.join(folder, "tavro.usr"))):
            damaged.append("tavro.usr")
        for b in ("BLT-PLN.TXT", "BLT-ANS.TXT"):
            data = read(os.path.join(folder, b))
            if data is None or not bulletin_shows(data, scores):
                damaged.append(b)
        damaged += [f for f in os.listdir(folder) if f.endswith("$")]
        return reached, code, damaged
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=20)
    a = ap.parse_args()
    tavro = os.path.abspath(os.path.join(a.build, "tavro"))
    if not os.access(tavro, os.X_OK):
        sys.exit("%s: no program %s (build the tavro target first)" % (sys.argv[0], tavro))
    all_ok = True
    for way in ("SIGTERM", "SIGINT", "SIGHUP", "closed output"):
        in_order = checked = bad = 0
        notes = []
        for n in range(a.rounds):
            reached, code, damaged = one_round(tavro, way, n)
            checked += 4
            bad += len(damaged)
            if reached and code == 0 and not damaged:
                in_order += 1
            elif len(notes) < 3:
                notes.append("round %d: %s, exit %s, damaged: %s" %
                             (n, "at the prompt" if reached else "never reached the prompt",
                              "none (still running after 10 s)" if code is None else code,
                              " ".join(damaged) or "nothing"))
        all_ok &= in_order == a.rounds
        print("%-13s ended in order: %d of %d rounds; files checked %d, damaged %d" %
              (way, in_order, a.rounds, checked, bad))
        for note in notes:
            print("  " + note)
    sys.exit(0 if all_ok else 1)


if __name__ == "__main__":
    main()
