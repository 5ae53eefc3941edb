#!/usr/bin/env python3
"""What a shoreline file becomes when it is cut short, for every length it can be cut to (0 to
its size less one byte): the figures the README gives for data/land-110m.b.

A cut ends
- inside a header when 1 to 35 bytes of a polygon's header remain: the format ignores such a
  remainder, so the conversion gives a shorter, complete document with status 0;
- between polygons (the empty file among them): a shorter, complete document with status 0;
- inside a point list, the header whole and fewer than its points: the read-error message, an
  unfinished document, status 1.

    support/cut_lengths.py data/land-110m.b
    data/land-110m.b: 44,512 bytes, 126 polygons; of the 44,512 lengths it can be cut to:
      4,410 (9.9%) end inside a header: a shorter, complete document, status 0
      126 (0.3%) end between polygons: a shorter, complete document, status 0
      39,976 (89.8%) end inside a point list: an unfinished document, status 1

Python 3, standard library only.
"""

import argparse
import struct
import sys

HEADER_SIZE = 36
POINT_SIZE = 8
INSIDE_HEADER = "inside a header"
BETWEEN_POLYGONS = "between polygons"
INSIDE_POINTS = "inside a point list"
OUTCOMES = {
    INSIDE_HEADER: "a shorter, complete document, status 0",
    BETWEEN_POLYGONS: "a shorter, complete document, status 0",
    INSIDE_POINTS: "an unfinished document, status 1",
}


def cut_kinds(data):
    """For each length 0 to len(data) - 1, where a cut to it ends, by the file's whole
    records read from its first byte as the converter reads them."""
    kinds = []
    at = 0
    while at + HEADER_SIZE <= len(data):
        (point_count,) = struct.unpack_from(">i", data, at + 4)
        end = at + HEADER_SIZE + POINT_SIZE * max(point_count, 0)
        kinds.append(BETWEEN_POLYGONS)  # the cut at the header's first byte
        kinds.extend([INSIDE_HEADER] * (HEADER_SIZE - 1))
        # From the header's end to the last point's: a point list cut short.
        kinds.extend([INSIDE_POINTS] * (end - at - HEADER_SIZE))
        at = end
    # A remainder shorter than a header, which the converter ignores too.
    if at < len(data):
        kinds.append(BETWEEN_POLYGONS)
        kinds.extend([INSIDE_HEADER] * (len(data) - at - 1))
    del kinds[len(data) :]  # a point list that the file does not hold whole
    return kinds


def polygon_count(data):
    count, at = 0, 0
    while at + HEADER_SIZE <= len(data):
        (point_count,) = struct.unpack_from(">i", data, at + 4)
        at += HEADER_SIZE + POINT_SIZE * max(point_count, 0)
        count += 1 if at <= len(data) else 0
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("file", help="a shoreline file")
    args = parser.parse_args()
    with open(args.file, "rb") as handle:
        data = handle.read()
    kinds = cut_kinds(data)
    print(
        f"{args.file}: {len(data):,} bytes, {polygon_count(data):,} polygons; "
        f"of the {len(kinds):,} lengths it can be cut to:"
    )
    for kind, outcome in OUTCOMES.items():
        count = kinds.count(kind)
        share = f" ({100 * count / len(kinds):.1f}%)" if kinds else ""
        print(f"  {count:,}{share} end {kind}: {outcome}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
