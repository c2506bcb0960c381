#!/usr/bin/env python3
"""Writes real crossword files in the published .puz layout, for benchmarks and screenshots.

    python3 scripts/puzfile.py FOLDER FIRST_ISO COUNT SIZE [--pattern csYYMMDD] [--skip-weekday N] [--skip-day D]

writes COUNT daily files from FIRST_ISO into FOLDER, named like cs070409.puz, of about SIZE bytes
each (the clues fill the file), every one different. Also importable: puz_bytes(title, size).
"""
import datetime
import os
import random
import sys


def checksum(data, start=0):
    """The format's running checksum: rotate the 16-bit sum right by one bit, then add the byte."""
    c = start
    for b in data:
        c = ((c >> 1) | 0x8000) if (c & 1) else (c >> 1)
        c = (c + b) & 0xFFFF
    return c


def puz_bytes(title, size, rng=random):
    width = height = 15
    solution = bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ") if i % 6 != 5 else ord(".")
                     for i in range(width * height))
    grid = bytes(ord(".") if c == ord(".") else ord("-") for c in solution)
    title, author, copyright_ = title.encode(), b"Tessaly", b"(c) nobody"
    clues = []
    total = 52 + 2 * width * height + len(title) + len(author) + len(copyright_) + 4
    while total < size:
        clue = ("Clue %d of %s %08x" % (len(clues) + 1, title.decode(), rng.getrandbits(32))).encode()
        clues.append(clue)
        total += len(clue) + 1
    notes = b""
    cib = bytes([width, height]) + len(clues).to_bytes(2, "little") + (1).to_bytes(2, "little") + bytes(2)
    c_cib = checksum(cib)

    def strings(c):
        for s in (title, author, copyright_):
            if s:
                c = checksum(s + b"\0", c)
        for clue in clues:
            c = checksum(clue, c)
        if notes:
            c = checksum(notes + b"\0", c)
        return c

    whole = strings(checksum(grid, checksum(solution, c_cib)))
    parts = [c_cib, checksum(solution), checksum(grid), strings(0)]
    low = bytes(ord("ICHE"[i]) ^ (parts[i] & 0xFF) for i in range(4))
    high = bytes(ord("ATED"[i]) ^ (parts[i] >> 8) for i in range(4))
    header = (whole.to_bytes(2, "little") + b"ACROSS&DOWN\0" + c_cib.to_bytes(2, "little") + low + high +
              b"1.3\0" + bytes(2) + bytes(2) + bytes(12) + cib)
    body = solution + grid + title + b"\0" + author + b"\0" + copyright_ + b"\0"
    body += b"".join(clue + b"\0" for clue in clues) + notes + b"\0"
    return header + body


def main(argv):
    folder, first, count, size = argv[1], datetime.date.fromisoformat(argv[2]), int(argv[3]), int(argv[4])
    pattern, skip_weekday, skip_day = "cs%y%m%d", None, None
    args = argv[5:]
    while args:
        if args[0] == "--pattern":
            pattern = args[1].replace("YY", "%y").replace("MM", "%m").replace("DD", "%d")
        elif args[0] == "--skip-weekday":
            skip_weekday = int(args[1])
        elif args[0] == "--skip-day":
            skip_day = int(args[1])
        args = args[2:]
    os.makedirs(folder, exist_ok=True)
    day = first
    for _ in range(count):
        if day.isoweekday() != skip_weekday and day.day != skip_day:
            with open(os.path.join(folder, day.strftime(pattern) + ".puz"), "wb") as f:
                f.write(puz_bytes("Daily puzzle of %s" % day.isoformat(), size))
        day += datetime.timedelta(days=1)


if __name__ == "__main__":
    main(sys.argv)
