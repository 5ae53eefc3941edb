#!/usr/bin/env python3
"""Holds the includes of src/ to the order of its rooms: each room may include the public
headers (include/lurvo/), its own files and the rooms below it, never a room above it, so that
no two rooms include each other. The rooms, from the ground up, are ROOMS; a folder of src/
that is not among them is an error too, so that a new room is placed in the order before it is
used. Exit status 0 when every include keeps the order; else 1, with one line a fault.

    support/check_rooms.py            # the tree this script lies in
    support/check_rooms.py --src DIR  # another src/
"""

import argparse
import re
import sys
from pathlib import Path

# From the ground up: what a room may include is every room before it in this list.
ROOMS = [
    "compiler",  # the compiler's and the arithmetic's rules: inlining, mul_add, bit_cast
    "cpu",  # the vector builds per instruction set and the choice among them
    "os",  # files, processes, diagnostics, Windows names
    "shoreline",  # the shoreline file's reader
    "geometry",  # the unit vectors and the sine and cosine
    "coordinate_format",  # the number format, its exact and fast paths
    "block_path",  # records to the codes of their point lines, with its certainty
    "document_writer",  # the document, its point lines spelled from codes
    "conversion",  # the whole conversion, the message catalogue, the library's version
    "c_interface",  # the C interface over the public headers and the catalogue
    "app",  # the program alone
]

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
SOURCES = ("*.h", "*.cpp", "*.inc")


def faults(src: Path) -> list[str]:
    """Every include of a room above the including one, and every unplaced folder."""
    found = []
    rank = {room: at for at, room in enumerate(ROOMS)}
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in rank:
            found.append(f"src/{folder.name}/ is no room of the order (support/check_rooms.py)")
    for pattern in SOURCES:
        for path in sorted(src.rglob(pattern)):
            room = path.relative_to(src).parts[0]
            if room not in rank:
                continue
            text = path.read_text(encoding="utf-8")
            for match in INCLUDE.finditer(text):
                target = match.group(1).split("/")[0]
                if target not in rank:
                    continue  # a public header (lurvo/...) or a file beside it
                if rank[target] > rank[room]:
                    line = text.count("\n", 0, match.start()) + 1
                    found.append(
                        f"src/{path.relative_to(src)}:{line}: the room {room}/ includes "
                        f'"{match.group(1)}" of {target}/, a room above it'
                    )
    return found


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", type=Path, default=Path(__file__).resolve().parents[1] / "src")
    arguments = parser.parse_args()
    found = faults(arguments.src)
    for fault in found:
        print(fault)
    if not found:
        print(f"{len(ROOMS)} rooms of {arguments.src}: every include keeps their order")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
