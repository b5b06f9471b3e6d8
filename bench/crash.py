#!/usr/bin/env python3
"""Crashes: kill -9 at random moments while the game rewrites its files.

    bench/crash.py BUILD_DIR [--kills 1000] [--seed N]

Each round starts the built tavro for a caller on a new day (so admission
resets the player file), plays one game on a standard-I/O line with piped
keys (so the score list is appended to and rewritten, and both bulletins
rebuilt) and kills the process with SIGKILL at a random moment of its run.
After every kill it checks each file against what it held before the round:

- tavro.scr: whole records, best first, never longer than its 20 places,
  and either the list it held before the round or that list with the
  round's game added (the file is only ever replaced, never appended to);
- tavro.usr: whole records, led by the placeholder record;
- each bulletin: as before the round, or whole and showing the score list
  as it now stands;

and that no file of the game's is left half-written under its own name.  A
temporary file left by a kill (tavro.scr$ and the like) stays where it is:
the next round must run over it as if it were not there.  At the end one
round runs to its end and must record its game.

Prints kills done, files checked and files corrupt, and exits 1 when a file
is corrupt or the last round fails.  Figures of a run are in the README
("Reliability").
"""
import argparse
import datetime
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

PLAYER_RECORD = 37
SCORE_RECORD = 39
KEYS = b" B4\rL2Xnn"  # one game of one flight, no top scores, no other game


def config_record(drop_path="DOOR.SYS", bbs_name="The Crash Test BBS", top_scores=20, moves=1, games_a_day=10):
    """The configuration file's 178 bytes, as tavroset writes them."""
    rec = bytearray(178)
    for offset, value in ((0, drop_path), (25, bbs_name), (114, "BLT-PLN.TXT"),
                          (139, "BLT-ANS.TXT"), (170, str(top_scores)), (173, str(moves))):
        rec[offset:offset + len(value)] = value.encode("cp437")
    rec[176:178] = struct.pack("<h", games_a_day)
    return bytes(rec)


def door_sys(name):
    lines = ["COM1:", "19200", "8", "1", "19200", "Y", "N", "N", "N", name, "Anytown, USA",
             "555-0100", "555-0100", "", "20", "12", "12/21/26", "3600", "60", "GR", "22", "N",
             "", "", "", "7", "", "", "", "0", "0"] + [""] * 21
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def text_of(b):
    return b.split(b"\0", 1)[0].decode("cp437")


def score_list(data):
    return [(text_of(data[i:i + 26]), struct.unpack("<i", data[i + 35:i + 39])[0])
            for i in range(0, len(data) - len(data) % SCORE_RECORD, SCORE_RECORD)]


def scores_sound(data, before=None, name=None, places=20):
    """True when the score file is sorted and cut, and is the list it held
    `before` or that list with the game of the caller `name` added."""
    if data is None:
        return before is None
    if len(data) % SCORE_RECORD:
        return False
    now = score_list(data)
    worths = [w for _, w in now]
    if worths != sorted(worths, reverse=True) or len(now) > places:
        return False
    if name is None or data == before:
        return True
    old = score_list(before or b"")
    added = [r for r in now if r[0] == name]
    if len(added) != 1 or len(now) != min(places, len(old) + 1):
        return False
    pool = old + added
    return all(now.count(r) <= pool.count(r) for r in now)


def players_sound(data):
    if data is None or not data:
        return True
    if len(data) % PLAYER_RECORD:
        return False
    return text_of(data[0:26]) == "NONE" and text_of(data[26:35]) == "99/99/99"


def bulletin_shows(data, scores):
    """True when the bulletin is whole and lists `scores` in order."""
    text = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", " ", data.decode("cp437"))
    if "TOP" not in text or not text.endswith("\n"):
        return False
    rows = [line for line in text.split("\n") if re.search(r"\$\s*(-?\d+\.00|JAILED)", line)]
    # Last month's winner, when there is one, has a row of its own.
    rows = [r for r in rows if " on " not in r]
    if len(rows) != len(scores):
        return False
    for row, (name, worth) in zip(rows, scores):
        shown = "JAILED" if worth == 0 else "%d.00" % worth
        if name not in row or shown not in row:
            return False
    return True


def start(tavro, folder, day, name):
    with open(os.path.join(folder, "DOOR.SYS"), "wb") as f:
        f.write(door_sys(name))
    env = dict(os.environ, TAVRO_COM1="stdio", TAVRO_CONSOLE="none", TAVRO_CLOCK=day + "T12:00:00,fast")
    p = subprocess.Popen([tavro, "tavro.cfg"], cwd=folder, env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write(KEYS)
    p.stdin.flush()
    return p


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("--kills", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    tavro = os.path.abspath(os.path.join(a.build, "tavro"))
    if not os.access(tavro, os.X_OK):
        sys.exit("%s: no program %s (build the tavro target first)" % (sys.argv[0], tavro))
    rnd = random.Random(a.seed)
    folder = tempfile.mkdtemp(prefix="tavro-crash-")
    files = ("tavro.scr", "tavro.usr", "BLT-PLN.TXT", "BLT-ANS.TXT")
    try:
        with open(os.path.join(folder, "tavro.cfg"), "wb") as f:
            f.write(config_record())
        open(os.path.join(folder, "tavro.usr"), "wb").close()
        day0 = datetime.date(2026, 1, 1)

        # How long a whole round takes (the median of five), to spread the
        # kills over it: a third anywhere in it, the rest in its last third,
        # where the score list and the bulletins are rewritten.
        spans = []
        for i in range(5):
            t0 = time.monotonic()
            start(tavro, folder, (day0 - datetime.timedelta(days=5 - i)).isoformat(), "FIRST CALLER").wait()
            spans.append(time.monotonic() - t0)
        round_s = max(sorted(spans)[2], 0.005)

        kills = checked = corrupt = finished = 0
        changed = {f: 0 for f in files}  # killed rounds in which the file had changed
        problems = []
        recent = spans[:]
        k = 0
        while kills < a.kills and k < 5 * a.kills:
            k += 1
            before = {f: read(os.path.join(folder, f)) for f in files}
            day = (day0 + datetime.timedelta(days=k)).isoformat()
            t0 = time.monotonic()
            p = start(tavro, folder, day, "CALLER %d" % k)
            time.sleep(rnd.uniform(0, round_s) if k % 3 == 0 else rnd.uniform(0.6 * round_s, round_s))
            killed = p.poll() is None
            if not killed:
                # Rounds that end first say how long one takes now.
                recent = (recent + [time.monotonic() - t0])[-15:]
                round_s = max(sorted(recent)[len(recent) // 2] * 0.9, 0.002)
            if killed:
                p.send_signal(signal.SIGKILL)
                kills += 1
            else:
                finished += 1
            p.wait()
            after = {f: read(os.path.join(folder, f)) for f in files}
            for f in files:
                changed[f] += killed and after[f] != before[f]
            scores = score_list(after["tavro.scr"] or b"")
            verdict = {
                "tavro.scr": scores_sound(after["tavro.scr"], before["tavro.scr"], "CALLER %d" % k),
                "tavro.usr": players_sound(after["tavro.usr"]),
            }
            for b in ("BLT-PLN.TXT", "BLT-ANS.TXT"):
                verdict[b] = after[b] is None or after[b] == before[b] or bulletin_shows(after[b], scores)
            for f, ok in verdict.items():
                checked += 1
                if not ok:
                    corrupt += 1
                    problems.append("round %d: %s" % (k, f))
                    shutil.copy(os.path.join(folder, f), os.path.join(tempfile.gettempdir(), "crash-%d-%s" % (k, f)))

        # A last round over whatever the kills left, to its end.
        leftovers = sorted(f for f in os.listdir(folder) if f.endswith("$"))
        p = start(tavro, folder, (day0 + datetime.timedelta(days=k + 1)).isoformat(), "LAST CALLER")
        code = p.wait(timeout=120)
        after = score_list(read(os.path.join(folder, "tavro.scr")) or b"")
        players = read(os.path.join(folder, "tavro.usr")) or b""
        # Its player record is written after its game is scored, sorted and
        # put in the bulletins; the list it leaves is sorted whole.
        worths = [w for _, w in after]
        last_ok = (code == 0 and worths == sorted(worths, reverse=True) and
                   any(text_of(players[i:i + 26]) == "LAST CALLER" for i in range(0, len(players), PLAYER_RECORD)))

        print("kills done: %d (rounds: %d; ended before their kill: %d)" % (kills, k, finished))
        print("killed after the file had changed: %s" % ", ".join("%s %d" % (f, n) for f, n in changed.items()))
        print("files checked: %d" % checked)
        print("files corrupt: %d" % corrupt)
        print("temporary files left by the kills: %s" % (" ".join(leftovers) or "none"))
        print("a last round over them recorded its game: %s" % ("yes" if last_ok else "no (exit code %s)" % code))
        for p in problems[:20]:
            print("  " + p)
        sys.exit(0 if corrupt == 0 and last_ok else 1)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
