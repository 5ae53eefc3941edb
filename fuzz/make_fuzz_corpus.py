#!/usr/bin/env python3
"""Writes the seed corpora of the two fuzz targets into tests/corpus/ (deterministic).

    fuzz/make_fuzz_corpus.py [CORPUS_DIR]

shoreline/: small shoreline files, the edges of the format: no whole header, a 52-byte file of
one polygon with two points (wrap flag set, one point on the south pole) and its cuts and
additions, counts of zero, below zero and 2147483647, the wrap edge in the first and a later
polygon, line-end bytes inside records, extreme coordinates.
coordinate/: eight bytes, a little-endian double each: the plain cases (+-1, +-0, +-0.5,
-sqrt(1/2), +-1e-9), carries and halves at the sixth decimal and their neighbours, the cosine
of a quarter turn and the sine of a half turn (about 1e-16, not zero), powers of two,
subnormals, values beyond [-1, 1], infinities and a NaN.
"""
import math
import os
import struct
import sys


def header(polygon_id, count, wrap=0, attributes=(0, 0, 0, 0, 0, 0), short=0):
    return struct.pack(">ii6ihh", polygon_id, count, *attributes, wrap, short)


def point(longitude, latitude):
    return struct.pack(">ii", longitude, latitude)


def shoreline_seeds():
    two_points = (
        header(7, 2, 1, (1, -1, 0, 0, 0, 0), -2)
        + point(10000000, 20000000)
        + point(-25000000, -90000000)
    )
    # Five points on the axes (a component of 1 or -1) and one between them.
    axes = [
        (0, 0),
        (90000000, 0),
        (0, 90000000),
        (0, -90000000),
        (-180000000, 0),
        (45000000, 45000000),
    ]
    seeds = {
        "empty": b"",
        "one_byte": b"\x5a",
        "short_remainder_35": bytes(range(35)),
        "two_points_52": two_points,
        "two_points_cut_in_second_point": two_points[:49],
        "two_points_header_only": two_points[:36],
        "two_points_cut_in_header": two_points[:20],
        "two_points_plus_35_bytes": two_points + b"\xab" * 35,
        "two_points_then_empty_polygon": two_points + header(8, 0),
        "counts_zero_negative_min": header(1, 0) + header(2, -5) + header(3, -(2**31)),
        "count_max_few_points": header(9, 2**31 - 1) + point(0, 0) * 3,
        "count_max_cut_point": header(9, 2**31 - 1) + point(0, 0) + b"\x01\x02\x03",
        "wrap_edge_first": header(1, 2, 1) + point(270000000, 0) + point(270000001, 0),
        "wrap_edge_later": (
            header(1, 0, 1) + header(2, 2, 1) + point(180000000, 0) + point(180000001, 0)
        ),
        # (270, 0) writes x as -0.00000 unwrapped and 0.00000 wrapped: the sign shows the limit.
        "wrap_270_later": header(1, 0, 1) + header(2, 1, 1) + point(270000000, 0),
        "wrap_flag_zero": header(1, 1, 0) + header(2, 1, 0) + point(270000000, 0),
        "wrap_200": (
            header(1, 1, 1)
            + point(200000000, 30000000)
            + header(2, 1, -1)
            + point(200000000, 30000000)
        ),
        "line_end_bytes": header(1, 2) + b"\x00\x00\x0d\x0a\x00\x1a\x00\x1a" + point(1, 2),
        "extreme_coordinates": (
            header(-1, 4, 1)
            + point(2**31 - 1, 2**31 - 1)
            + point(-(2**31), -(2**31))
            + point(-(2**31), 2**31 - 1)
            + point(2**31 - 1, -(2**31))
        ),
        "latitude_beyond_pole": header(1, 2) + point(10000000, 100000000) + point(0, 100000000),
        "axes": header(3, 6) + b"".join(point(lon, lat) for lon, lat in axes),
        "new_york": header(5, 1) + point(-73985000, 40758000),
        "negative_id_cut": header(-2, 3) + point(45000000, 45000000) + point(0, 0)[:5],
        "many_empty_polygons": b"".join(header(i, 0) for i in range(20)),
        "polygons_then_cut_header": (
            header(1, 1) + point(1, 1) + header(2, 1) + point(2, 2) + header(3, 1)[:30]
        ),
    }
    return seeds


def half(n):
    return n / 100000 + 0.000005


def coordinate_seeds():
    values = {
        "one": 1.0,
        "minus_one": -1.0,
        "zero": 0.0,
        "negative_zero": -0.0,
        "half": 0.5,
        "minus_half": -0.5,
        "minus_sqrt_half": -0.70710678118654757,
        "tiny": 1e-9,
        "minus_tiny": -1e-9,
        "carry_999996": 0.999996,
        "minus_carry_999996": -0.999996,
        "exact_half_015625": 0.015625,
        "minus_exact_half_015625": -0.015625,
        "below_half_123455": 0.123455,
        "below_half_100005": 0.100005,
        "below_half_999995": 0.999995,
        "cos_quarter_turn": 6.123233995736766e-17,
        "sin_half_turn": -1.2246467991473532e-16,
        "denorm_min": 5e-324,
        "minus_denorm_min": -5e-324,
        "smallest_normal": 2.2250738585072014e-308,
        "just_above_one": 1.0000000000000002,
        "beyond_12345": 12345.678,
        "carry_into_sixth_digit": 99999.999995,
        "large_1e17": 1e17,
        "cut_after_17_digits": 1.2345678901234567e20,
        "largest": 1.7976931348623157e308,
        "infinity": math.inf,
        "minus_infinity": -math.inf,
        "nan": math.nan,
        "half_below_rounding_to_zero": 0.000005,
        "just_below_0_000005": 0.0000049999999999999996,
        "two_to_minus_20": 2.0**-20,
        "two_to_minus_53": 2.0**-53,
    }
    for n in (1, 12345, 50000, 99999):
        h = half(n)
        values[f"grid_half_{n}"] = h
        values[f"grid_half_{n}_up"] = math.nextafter(h, 2.0)
        values[f"grid_half_{n}_down"] = math.nextafter(h, 0.0)
    return {name: struct.pack("<d", value) for name, value in values.items()}


def write_corpus(directory, seeds):
    os.makedirs(directory, exist_ok=True)
    for name in os.listdir(directory):
        os.remove(os.path.join(directory, name))
    for name, data in sorted(seeds.items()):
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)


def main():
    root = (
        sys.argv[1]
        if len(sys.argv) > 1
        else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "corpus")
    )
    write_corpus(os.path.join(root, "shoreline"), shoreline_seeds())
    write_corpus(os.path.join(root, "coordinate"), coordinate_seeds())


if __name__ == "__main__":
    main()
