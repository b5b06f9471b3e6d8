#!/usr/bin/env python3
"""Crashes of the month's rollover: kill -9 at random moments of it.

    bench/rollover_crash.py BUILD_DIR [--kills 200] [--seed N]

Each round is a month of its own: tavro.scr holds that month's list (made
here, sorted, as the game leaves it), tavro.lms the month before's, and
`tavro --new-month tavro.cfg` starts on the 1st of the next month and is
killed with SIGKILL at a random moment of its run.  After the kill the
month must be

- not moved: tavro.scr and tavro.lms as before the round;
- moved whole: tavro.lms holds the list, tavro.scr is empty;
- or half moved, with the rollover's journal tavro.mov beside them;

anything else (the list in both files, or in neither) counts as spoilt.
Then the month is finished: in every other round that the kill left begun,
by a node's game first (a caller on a standard-I/O line plays one game,
which must take the lock, finish the rollover and land in the new month),
and always by running the rollover again; afterwards every score of the month must be in tavro.lms exactly
once and tavro.scr must hold only the node's game, if one was played.

Prints the rounds, the kills, how the kills left the month, how many rounds
were spoilt and how many scores were lost or counted twice after the
finish; exits 1 when any was.  Figures of a run are in bench/README.md and
the README ("Reliability").
"""
import argparse
import datetime
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash  # noqa: E402  (the game's files, as bench/crash.py writes and reads them)

PLACES = 20


def record(name, worth, date="12/20/26"):
    return (name.encode("cp437").ljust(26, b"\0") + date.encode().ljust(9, b"\0") +
            worth.to_bytes(4, "little", signed=True))


def month_list(k, rnd):
    worths = sorted((rnd.randint(-15000, 200000) for _ in range(rnd.randint(1, PLACES))), reverse=True)
    return b"".join(record("ROUND %d SCORE %d" % (k, i), w) for i, w in enumerate(worths))


def month_start(k):
    """The 1st of the k-th month after January 2027, as TAVRO_CLOCK takes it
    (the years go round before 2099; two rounds in a row are never in the
    same month)."""
    y, m = divmod(k % (12 * 70), 12)
    return datetime.date(2027 + y, m + 1, 1)


def rollover(tavro, folder, day):
    env = dict(os.environ, TAVRO_CLOCK=day.isoformat() + "T00:00:03")
    return subprocess.Popen([tavro, "--new-month", "tavro.cfg"], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def names(data):
    return [n for n, _ in crash.score_list(data or b"")]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    tavro = os.path.abspath(os.path.join(a.build, "tavro"))
    if not os.access(tavro, os.X_OK):
        sys.exit("%s: no program %s (build the tavro target first)" % (sys.argv[0], tavro))
    rnd = random.Random(a.seed)
    folder = tempfile.mkdtemp(prefix="tavro-rollover-crash-")
    read = lambda f: crash.read(os.path.join(folder, f))  # noqa: E731
    try:
        with open(os.path.join(folder, "tavro.cfg"), "wb") as f:
            f.write(crash.config_record(top_scores=PLACES))
        open(os.path.join(folder, "tavro.usr"), "wb").close()

        # How long a whole rollover takes (the median of five), to spread the
        # kills over it.
        spans = []
        for i in range(5):
            with open(os.path.join(folder, "tavro.scr"), "wb") as f:
                f.write(month_list(-1, rnd))
            t0 = time.monotonic()
            rollover(tavro, folder, month_start(i) - datetime.timedelta(days=400)).wait()
            spans.append(time.monotonic() - t0)
        round_s = max(sorted(spans)[2], 0.002)
        recent = spans[:]

        kills = finished = k = 0
        left = {"not moved": 0, "moved whole": 0, "half moved": 0}
        by_node = spoilt = lost = twice = node_games_lost = 0
        problems = []
        while kills < a.kills and k < 5 * a.kills:
            k += 1
            this_month = month_list(k, rnd)
            with open(os.path.join(folder, "tavro.scr"), "wb") as f:
                f.write(this_month)
            last_month = read("tavro.lms")
            day = month_start(k)
            t0 = time.monotonic()
            p = rollover(tavro, folder, day)
            time.sleep(rnd.uniform(0, round_s))
            killed = p.poll() is None
            if not killed:
                # Rollovers that end first say how long one takes now.
                recent = (recent + [time.monotonic() - t0])[-15:]
                round_s = max(sorted(recent)[len(recent) // 2] * 0.9, 0.001)
            if killed:
                p.send_signal(signal.SIGKILL)
                kills += 1
            else:
                finished += 1
            p.wait()

            scr, lms = read("tavro.scr"), read("tavro.lms")
            pending = os.path.exists(os.path.join(folder, "tavro.mov"))
            if pending:
                state = "half moved"
            elif scr == this_month and lms == last_month:
                state = "not moved"
            elif not scr and lms == this_month:
                state = "moved whole"
            else:
                state = None
            if killed:
                if state is None:
                    spoilt += 1
                    problems.append("round %d: tavro.scr %d bytes, tavro.lms %d bytes" %
                                    (k, len(scr or b""), len(lms or b"")))
                else:
                    left[state] += 1

            # The finish: once the rollover has begun, a node's game every
            # other round (it lands in the new month); then the rollover
            # again, which says the month was rolled over, or rolls it.
            node = killed and state in ("half moved", "moved whole") and k % 2 == 0
            if node:
                by_node += pending
                crash.start(tavro, folder, (day + datetime.timedelta(days=1)).isoformat(),
                            "NODE %d" % k).wait(timeout=120)
            rollover(tavro, folder, day).wait(timeout=120)
            moved = names(read("tavro.lms"))
            kept = names(read("tavro.scr"))
            for n in names(this_month):
                count = moved.count(n) + kept.count(n)
                lost += count == 0
                twice += count > 1
            if node and kept != ["NODE %d" % k]:
                node_games_lost += 1
                problems.append("round %d: the node's game is not alone in the new month: %s" % (k, kept))
            if not node and kept:
                problems.append("round %d: tavro.scr not empty after the finish" % k)
                twice += len(kept)
            # The next round starts a new month from here.
            open(os.path.join(folder, "tavro.scr"), "wb").close()

        print("rounds: %d (killed: %d; ended before their kill: %d)" % (k, kills, finished))
        print("kills left the month: %s" % ", ".join("%s %d" % kv for kv in left.items()))
        print("kills that left it spoilt (in both files or in neither): %d" % spoilt)
        print("half moved rounds finished by a node's game: %d, by the next rollover: %d" %
              (by_node, left["half moved"] - by_node))
        print("after the finish: scores lost %d, counted twice %d, node games not in the new month %d" %
              (lost, twice, node_games_lost))
        for line in problems[:20]:
            print("  " + line)
        sys.exit(0 if spoilt == 0 and lost == 0 and twice == 0 and node_games_lost == 0 else 1)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
