#!/usr/bin/env python3
"""Writes the example input: 1000 numbers in base 2, 1 to 250 digits each, one per line.

The seed is fixed, so the file is the same on every run: python3 examples/make_liczby.py
"""
import random
import sys

ROWS = 1000
LONGEST = 250


def main() -> None:
    rng = random.Random(20261216)
    lines = []
    for _ in range(ROWS):
        length = rng.randint(1, LONGEST)
        if length == 1:
            lines.append(str(rng.randint(0, 1)))
        else:
            lines.append("1" + "".join(rng.choice("01") for _ in range(length - 1)))
    path = sys.argv[1] if len(sys.argv) > 1 else "examples/liczby.txt"
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
