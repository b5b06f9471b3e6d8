#!/usr/bin/env python3
"""Load: many nodes of a BBS playing at once in one game folder.

    bench/load.py BUILD_DIR [--nodes 64] [--games 50] [--keep DIR]

Every node runs the built tavro again and again (one caller a session, on a
standard-I/O line fed with piped keys, on the fast clock) until it has
finished its games; all nodes share one folder and so one player file, one
score file and the two bulletins.  A game is one flight (the configuration
asks for one move): buy what the cash allows, fly, end the game, decline the
top scores, take another game, up to the ten a day allowed.

Afterwards it checks what the files hold against what the callers saw:

- every session's player record (name, games played that day) is in
  tavro.usr;
- tavro.scr is whole (whole records), sorted best first, and holds exactly
  the best 50 of all the games finished (each record a game some caller
  finished, with the worth the caller's screen showed);
- both bulletins list the same names and worths in the same order.

It prints games finished, records found and records lost, and exits 1 when a
record is lost or a check fails.  Figures of a run are in the README
("Reliability").
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crash import PLAYER_RECORD, SCORE_RECORD, config_record, door_sys, text_of  # noqa: E402

GAMES_A_DAY = 10
TOP_SCORES = 50
CLOCK = "2026-12-22T12:00:00,fast"
# One game: buy item 4 as far as the cash goes, fly to Caracas, a key to end
# the game at its move limit, no top scores, and another game; after the
# session's last game no other (the tenth of a day gets the daily-limit
# screen instead of the question).
GAME_KEYS = "B4\rL2Xn"
ANOTHER, NO_MORE = "y", "n"
# The worth as the main screen's BALANCE shows it: row 12, column 16.
BALANCE = re.compile(rb"\x1b\[12;16H(?:\x1b\[[0-9;]*m)*\s*(-?\d+)")
GAME_END = b"moves for this game"


def node_config(node):
    # One configuration a node, as a multi-node BBS has them; each names the
    # node's own drop file.
    return config_record("C:\\N%02d\\DOOR.SYS" % node, "The Load Test BBS", TOP_SCORES, 1, GAMES_A_DAY)


def run_session(tavro, folder, drives, node, session, games):
    """One caller playing `games` games on `node`: (name, worths, code, errors)."""
    name = "NODE %02d CALLER %d" % (node, session)
    with open(os.path.join(drives, "N%02d" % node, "DOOR.SYS"), "wb") as f:
        f.write(door_sys(name))
    env = dict(os.environ, TAVRO_COM1="stdio", TAVRO_CONSOLE="none", TAVRO_CLOCK=CLOCK,
               TAVRO_DRIVE_C=drives)
    p = subprocess.Popen([tavro, "n%02d.cfg" % node], cwd=folder, env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # The keys are typed ahead; the input stays open until the door is done,
    # as its end would be a hang-up.
    keys = " " + (GAME_KEYS + ANOTHER) * (games - 1) + GAME_KEYS + (NO_MORE if games < GAMES_A_DAY else "")
    p.stdin.write(keys.encode())
    p.stdin.flush()
    out = b""
    while True:
        chunk = p.stdout.read1(65536)
        if not chunk:
            break
        out += chunk
    try:
        p.stdin.close()
    except BrokenPipeError:
        pass
    code = p.wait()
    worths = []
    at = 0
    for end in re.finditer(re.escape(GAME_END), out):
        shown = BALANCE.findall(out, at, end.start())
        worths.append(int(shown[-1]) if shown else None)
        at = end.end()
    if b"ERROR opening TAVRO.USR" in out:
        worths.append("refused")  # the player file could not be had
    return name, worths, code, p.stderr.read().decode("utf-8", "replace"), games


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("--nodes", type=int, default=64)
    ap.add_argument("--games", type=int, default=50)
    ap.add_argument("--keep", help="copy the game folder here afterwards")
    a = ap.parse_args()
    tavro = os.path.abspath(os.path.join(a.build, "tavro"))
    if not os.access(tavro, os.X_OK):
        sys.exit("%s: no program %s (build the tavro target first)" % (sys.argv[0], tavro))

    top = tempfile.mkdtemp(prefix="tavro-load-")
    try:
        folder = os.path.join(top, "game")    # the one game folder
        drives = os.path.join(top, "c")       # C: with a folder a node
        os.makedirs(folder)
        open(os.path.join(folder, "tavro.usr"), "wb").close()
        for node in range(a.nodes):
            os.makedirs(os.path.join(drives, "N%02d" % node))
            with open(os.path.join(folder, "n%02d.cfg" % node), "wb") as f:
                f.write(node_config(node))

        def node_work(node):
            done, left, session = [], a.games, 0
            while left > 0:
                session += 1
                n = min(GAMES_A_DAY, left)
                done.append(run_session(tavro, folder, drives, node, session, n))
                left -= n
            return done

        results = []
        with ThreadPoolExecutor(max_workers=a.nodes) as pool:
            for done in pool.map(node_work, range(a.nodes)):
                results.extend(done)
        ok = report(results, folder, a)
        if a.keep:
            shutil.copytree(folder, a.keep, dirs_exist_ok=True)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    sys.exit(0 if ok else 1)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def report(results, folder, a):
    problems = []
    games = []            # (name, worth) of every game a caller saw finish
    sessions = {}         # name -> games finished
    short = refused = 0
    for name, worths, code, errors, planned in results:
        if "refused" in worths:
            refused += 1
            worths = [w for w in worths if w != "refused"]
        sessions[name] = len(worths)
        short += len(worths) < planned
        if code != 0:
            problems.append("%s: exit code %d %s" % (name, code, errors.strip()))
        for w in worths:
            if w is None:
                problems.append("%s: a game's worth not seen on its screen" % name)
            else:
                games.append((name, w))
    expected_games = a.nodes * a.games
    if len(games) != expected_games:
        problems.append("%d games finished of %d played" % (len(games), expected_games))

    # Player records: one per session, its games of the day.
    players = read(os.path.join(folder, "tavro.usr"))
    if len(players) % PLAYER_RECORD:
        problems.append("tavro.usr: %d bytes, not whole records" % len(players))
    found_players = {}
    for i in range(0, len(players) - len(players) % PLAYER_RECORD, PLAYER_RECORD):
        r = players[i:i + PLAYER_RECORD]
        found_players[text_of(r[0:26])] = struct.unpack("<h", r[35:37])[0]
    player_found = sum(1 for n, g in sessions.items() if found_players.get(n) == g)
    player_lost = len(sessions) - player_found

    # The score list: whole, sorted, the best of all the games finished.
    scores = read(os.path.join(folder, "tavro.scr"))
    if len(scores) % SCORE_RECORD:
        problems.append("tavro.scr: %d bytes, not whole records" % len(scores))
    listed = []
    for i in range(0, len(scores) - len(scores) % SCORE_RECORD, SCORE_RECORD):
        r = scores[i:i + SCORE_RECORD]
        listed.append((text_of(r[0:26]), struct.unpack("<i", r[35:39])[0]))
    if [w for _, w in listed] != sorted((w for _, w in listed), reverse=True):
        problems.append("tavro.scr is not sorted best first")
    want = sorted((w for _, w in games), reverse=True)[:TOP_SCORES]
    pool = {}
    for g in games:
        pool[g] = pool.get(g, 0) + 1
    score_found = 0
    for g in listed:
        if pool.get(g, 0) > 0:
            pool[g] -= 1
            score_found += 1
        else:
            problems.append("tavro.scr holds %r, a game nobody finished" % (g,))
    if sorted((w for _, w in listed), reverse=True) != want:
        problems.append("tavro.scr is not the best %d of the games finished" % TOP_SCORES)
    score_lost = len(want) - score_found if len(want) > score_found else 0

    # The bulletins: the list's names and worths in its order.
    for bulletin in ("BLT-PLN.TXT", "BLT-ANS.TXT"):
        text = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", " ", read(os.path.join(folder, bulletin)).decode("cp437"))
        at = 0
        for name, worth in listed:
            hit = text.find(name, at)
            shown = "JAILED" if worth == 0 else "%d.00" % worth
            if hit < 0 or text.find(shown, hit) < 0:
                problems.append("%s does not show %s with %s in its place" % (bulletin, name, shown))
                break
            at = hit + len(name)
    leftovers = [f for f in os.listdir(folder) if f.endswith("$")]

    print("nodes %d, games a node %d" % (a.nodes, a.games))
    print("games finished: %d" % len(games))
    print("records found: %d (player records %d of %d sessions, score records %d of the best %d)" %
          (player_found + score_found, player_found, len(sessions), score_found, len(want)))
    print("records lost: %d" % (player_lost + score_lost))
    if short:
        print("sessions cut short: %d of %d (%d told \"ERROR opening TAVRO.USR\")" % (short, len(sessions), refused))
    print("score list sorted and whole, bulletins match: %s" % ("yes" if not problems else "no"))
    if leftovers:
        print("temporary files left: %s" % " ".join(leftovers))
    for p in problems[:20]:
        print("  " + p)
    return not problems and player_lost == 0 and score_lost == 0


if __name__ == "__main__":
    main()
