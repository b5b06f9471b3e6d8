#!/usr/bin/env python3
"""Writes the demo's configuration record, tavro.cfg (178 bytes).

The record is built field by field from the layout the game and tavroset
share, so the demo file is never a hand-edited blob.  Run it from anywhere:
    python3 demo/make_config.py [OUTPUT]
"""
import argparse
import struct
from pathlib import Path

# (offset, width) of each field; text fields are NUL-ended, at most width-1.
DROP_FILE_PATH = (0, 25)
BBS_NAME = (25, 63)
PLAIN_BULLETIN = (114, 25)
COLOR_BULLETIN = (139, 26)
MAX_TOP_SCORES = (170, 3)
MAX_MOVES = (173, 3)
MAX_GAMES_PER_DAY = (176, 2)

DEMO = {
    DROP_FILE_PATH: "DOOR.SYS",
    BBS_NAME: "The Tavro Demo BBS",
    PLAIN_BULLETIN: "BLT-PLN.TXT",
    COLOR_BULLETIN: "BLT-ANS.TXT",
    MAX_TOP_SCORES: "20",
    MAX_MOVES: "20",
}
GAMES_PER_DAY = 3


def build():
    record = bytearray(178)
    for (offset, width), text in DEMO.items():
        data = text.encode("cp437")
        assert len(data) < width, (text, width)
        record[offset:offset + len(data)] = data
    offset, _ = MAX_GAMES_PER_DAY
    record[offset:offset + 2] = struct.pack("<h", GAMES_PER_DAY)
    return bytes(record)


def main():
    parser = argparse.ArgumentParser(
        description="Writes the demo's configuration record (178 bytes) for tavro.")
    parser.add_argument("output", nargs="?", type=Path, default=Path(__file__).with_name("tavro.cfg"),
                        help="the file to write (default: tavro.cfg beside this script)")
    args = parser.parse_args()
    args.output.write_bytes(build())


if __name__ == "__main__":
    main()
