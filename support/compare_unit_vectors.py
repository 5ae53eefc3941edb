"""Compares two dumps of dump_unit_vectors (little-endian doubles, x, y and z of every vertex)
bit for bit and prints how many components differ and by how many units in the last place at
most. The sines and cosines are lurvo's own and correctly rounded, so every build on every
platform must give the same bits: exit status 1 when any component differs, or when the dumps
differ in length, that is in the vertices they hold.

    python3 support/compare_unit_vectors.py NATIVE.bin OTHER.bin LABEL
"""

import struct
import sys


def ordered(value: float) -> int:
    """The double's bits as an integer that orders like the doubles, so that the distance of
    two of the same sign counts the doubles between them."""
    bits = struct.unpack("<q", struct.pack("<d", value))[0]
    return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)


def main() -> int:
    native_path, other_path, label = sys.argv[1:4]
    with open(native_path, "rb") as native_file, open(other_path, "rb") as other_file:
        native, other = native_file.read(), other_file.read()
    if len(native) != len(other):
        print(f"{label}: {len(native) // 8} components natively, {len(other) // 8} here")
        return 1
    count = len(native) // 8
    pairs = zip(struct.unpack(f"<{count}d", native), struct.unpack(f"<{count}d", other))
    distances = [abs(ordered(a) - ordered(b)) for a, b in pairs if a != b]
    largest = max(distances, default=0)
    print(
        f"{label:20} {count:9} components, {len(distances)} differ"
        + (f" (by at most {largest} in the last place)" if distances else ": identical")
    )
    return 1 if distances else 0


if __name__ == "__main__":
    sys.exit(main())
