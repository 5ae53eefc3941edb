#!/usr/bin/env python3
"""Makes the conformance suite, conformance/cases/, from the cases defined here and the
definition's model in reference.py (exact arithmetic, a correctly rounded sine and cosine of its
own): every expected document, message and status is the model's, computed again from nothing
but Python's standard library.

    python3 conformance/generate.py                  # writes conformance/cases/ afresh
    python3 conformance/generate.py --check          # the committed cases are what it makes
    python3 conformance/generate.py --check --program build/lurvo
                                                     # ... and a converter writes them all
    python3 conformance/generate.py --search         # proposes vertices for the number cases

Before it writes anything, it checks the model: the number format's table, the sines and cosines
of the exhaustive run's hardest angles against MPFR's bits (tests/unit/sin_cos_hard_cases.inc),
and that every vertex chosen for a property (a component exactly a half, one whose 17-digit form
is a half, a wrap that shows in the text) has it, by exact arithmetic.
"""

from __future__ import annotations

import argparse
import contextlib
import filecmp
import hashlib
import importlib.machinery
import importlib.util
import io
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from fractions import Fraction
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
import reference as model  # noqa: E402  (beside this script, found through sys.path)

_loader = importlib.machinery.SourceFileLoader("conformance_run", str(HERE / "run"))
_spec = importlib.util.spec_from_loader("conformance_run", _loader)
runner = importlib.util.module_from_spec(_spec)
sys.modules["conformance_run"] = runner
_loader.exec_module(runner)

FIRST = model.FIRST_EAST_LIMIT
LATER = model.LATER_EAST_LIMIT

# ---- bytes of a shoreline file ----


def header(polygon_id=1, count=0, wrap_flag=0, attributes=(0, 0, 0, 0, 0, 0), short=0) -> bytes:
    return struct.pack(">ii6ihh", polygon_id, count, *attributes, wrap_flag, short)


def points(vertices) -> bytes:
    return b"".join(struct.pack(">ii", lon, lat) for lon, lat in vertices)


def polygon(vertices, polygon_id=1, wrap_flag=0, count=None, **fields) -> bytes:
    vertices = list(vertices)
    n = len(vertices) if count is None else count
    return header(polygon_id, n, wrap_flag, **fields) + points(vertices)


# ---- the vertices chosen for a property, each proven below ----

# Components exactly j/64, halves at the sixth decimal: written rounded up in magnitude, where
# a rounding to even would keep the fifth decimal for an even one. (longitude, latitude,
# wrap flag, component, j); found by --search.
EXACT_HALVES = [
    (19155075, 146352, 0, "y", 21),  # 0.328125 -> 0.32813 (to even: 0.32812)
    (70844925, 146352, 0, "x", 21),
    (-19155075, 146352, 0, "y", -21),  # -0.328125 -> -0.32813
    (759855898, 1548166, 0, "y", 41),  # 0.640625 -> 0.64063 (to even: 0.64062)
    (1845315805, 828989, 0, "x", 45),  # 0.703125 -> 0.70313 (to even: 0.70312)
    (-1845315805, 828989, 0, "x", 45),  # cos is even: the same
    (400036034, 359067, 0, "x", 49),  # 0.765625 -> 0.76563 (to even: 0.76562)
    (760036034, 359067, 1, "x", 49),  # the same angle less a full turn, wrapped
    (369902493, 1924123, 1, "y", 11),  # 0.171875 -> 0.17188 (to even too)
    (730121601, 643021, 1, "x", 63),  # 0.984375 -> 0.98438 (to even too)
]

# Components just below a half at the sixth decimal whose 17-digit form is that half: the
# second rounding takes them up, where rounding the exact value once would take them down.
# (longitude, latitude, wrap flag, component); found by --search.
DOUBLE_ROUNDINGS = [
    (83854358, 263287, 0, "x"),  # 0.107055 less about 1e-18
    (-83854358, 263287, 0, "x"),  # cos is even: the same
    (366145642, 263287, 1, "y"),  # 0.107055 again, by a wrapped longitude
    (53240428, 269213, 0, "y"),  # 0.801145
    (-53240428, 269213, 0, "y"),  # -0.801145
    (809387554, 5200236, 0, "x"),  # 0.010645
    (1081047770, 1988992, 0, "y"),  # 0.018275
    (366080214, 593860, 0, "y"),  # 0.105915
    (803002682, 981730, 0, "x"),  # 0.121805
    (796767319, 181904, 1, "x"),  # 0.228905
    (1099812628, 73949, 1, "y"),  # 0.338945
    (1829544815, 505285, 0, "y"),  # 0.493085
    (776192902, 629267, 0, "x"),  # 0.556365
    (45093158, 103524, 0, "x"),  # 0.705955
    (60211490, 27263, 0, "y"),  # 0.867865
    (368490497, 188723, 0, "x"),  # 0.989035
]

# Components just below a half whose 17-digit form is below it too: rounded down. For these
# the shortest decimal that reads back as the same double is the half itself, so a converter
# that rounds that shortest form writes the last digit one higher. Found by --search.
BELOW_HALVES = [
    (1528103966, 2852557, 0, "x"),  # 0.033045 (shortest form) -> 0.03304
    (2341901, 2762980, 0, "y"),  # 0.040815 -> 0.04081
    (-2341901, 2762980, 0, "y"),  # -0.040815 -> -0.04081
    (1444109519, 2100581, 0, "y"),  # 0.071615
    (1165622354, 1467089, 1, "x"),  # 0.076305
    (6799055, 835637, 0, "y"),  # 0.118375
    (367708715, 763774, 1, "y"),  # 0.134125
    (374664946, 1032624, 0, "y"),  # 0.253125
    (1139500275, 614897, 1, "x"),  # 0.507505
    (398746517, 105549, 0, "y"),  # 0.625875
    (1843658143, 293678, 0, "y"),  # 0.690345
]

# Longitudes whose wrap shows in the text: on the equator a multiple of 90 degrees gives a
# component that is a rounding residue, whose sign the wrapped and the unwrapped angle give
# differently (the wrap subtracts 360 before the radians).
WRAP_WITNESSES = [270000000, 360000000, 990000000, 1170000000, 1980000000, 2070000000]

# The exhaustive run's hardest angles, with MPFR's bits of the value nearest a midpoint.
HARD_CASES_FILE = ROOT / "tests" / "unit" / "sin_cos_hard_cases.inc"

# Vertices whose line the C libraries of some platforms wrote otherwise, with the correctly
# rounded values' text, and the value that was one unit in the last place off there and the line
# it gave: amd64's glibc without FMA, i386's and armhf's gave sin lambda one unit lower for the
# first; MinGW-w64's x87 sincos gave cos lambda one unit higher for the second.
PLATFORM_VERTICES = [
    (
        148871367,
        23127387,
        '<point x="-0.78721" y="0.47542" z="0.39278"/>',
        ("sine", -1, '<point x="-0.78721" y="0.47541" z="0.39278"/>'),
    ),
    (
        1153419,
        44306787,
        '<point x="0.71546" y="0.01440" z="0.69850"/>',
        ("cosine", +1, '<point x="0.71547" y="0.01440" z="0.69850"/>'),
    ),
]


def line_with_neighbour(lon: int, lat: int, which: str, direction: int) -> str:
    """The point line of a vertex whose sin or cos lambda is the next double up or down."""
    a = model.angles(lon, lat, 0, FIRST)
    of_lambda, of_phi = model.sin_cos(a.lam), model.sin_cos(a.phi)
    values = of_lambda._asdict()
    values[which] = math.nextafter(values[which], math.copysign(math.inf, direction))
    k = of_phi.cosine
    v = model.UnitVector(
        model.multiply(values["cosine"], k), model.multiply(values["sine"], k), of_phi.sine
    )
    return model.point_line(v).decode().rstrip()


# A spread of ordinary vertices for the cases that need many.
ORDINARY = [
    (0, 0),
    (45000000, 45000000),
    (-73985000, 40758000),
    (151209900, -33865100),
    (-122419400, 37774900),
    (2352200, 48856600),
    (139691700, 35689500),
    (-58381600, -34603700),
    (18423300, -33918900),
    (-179999999, 89999999),
    (37617300, 55755800),
    (-99133200, 19432600),
]


def component(v: model.UnitVector, name: str) -> float:
    return {"x": v.x, "y": v.y, "z": v.z}[name]


def limit_for(wrap_flag: int) -> int:
    return LATER if wrap_flag else FIRST


def half_above(d: float) -> Fraction:
    """The smallest half at the sixth decimal above |d|: (k + 1/2) / 10^5."""
    k = math.floor(abs(Fraction(d)) * 10**5 - Fraction(1, 2)) + 1
    return Fraction(2 * k + 1, 2 * 10**5)


def check_model() -> None:
    """The model against what is known independently of it."""
    table = [
        (1.0, "1.00000"),
        (-1.0, "-1.00000"),
        (0.0, "0.00000"),
        (-0.0, "0.00000"),
        (0.5, "0.50000"),
        (-0.70710678118654757, "-0.70711"),
        (1e-9, "0.00000"),
        (-1e-9, "-0.00000"),
        (0.999996, "1.00000"),
        (-0.999996, "-1.00000"),
        (0.015625, "0.01563"),
        (-0.015625, "-0.01563"),
        (0.123455, "0.12346"),
        (0.100005, "0.10001"),
        (0.999995, "0.99999"),
    ]
    for value, text in table:
        assert model.format_number(value) == text, (value, model.format_number(value), text)
    for angle, cosine, bits in hard_cases():
        values = model.sin_cos(angle)
        value = values.cosine if cosine else values.sine
        assert struct.unpack("<Q", struct.pack("<d", value))[0] == bits, angle.hex()
    for vertex in EXACT_HALVES + DOUBLE_ROUNDINGS + BELOW_HALVES:
        assert not vertex[2] or vertex[0] > FIRST, vertex  # wraps under either limit
    for lon, lat, flag, name, j in EXACT_HALVES:
        value = component(model.unit_vector(lon, lat, flag, limit_for(flag)), name)
        assert Fraction(value) == Fraction(j, 64), (lon, lat, value)
    for lon, lat, flag, name in DOUBLE_ROUNDINGS:
        value = component(model.unit_vector(lon, lat, flag, limit_for(flag)), name)
        d, e = model.seventeen_digits(value)
        half = half_above(value)
        assert Fraction(d) * Fraction(10) ** e == half, (lon, lat)
    for lon, lat, flag, name in BELOW_HALVES:
        value = component(model.unit_vector(lon, lat, flag, limit_for(flag)), name)
        d, e = model.seventeen_digits(value)
        half = half_above(value)
        assert Fraction(d) * Fraction(10) ** e < half, (lon, lat)
        assert Fraction(repr(abs(value))) == half, (lon, lat)
    for first, second in [((286, 0), (287, 0)), ((0, 181185), (0, 181186))]:
        texts = [model.point_line(model.unit_vector(*v, 0, FIRST)) for v in (first, second)]
        assert texts[0] != texts[1], (first, second)
    for lon in WRAP_WITNESSES:
        assert model.point_line(model.unit_vector(lon, 0, 1, LATER)) != model.point_line(
            model.unit_vector(lon, 0, 0, LATER)
        ), lon
    for lon, lat, line, (which, direction, other) in PLATFORM_VERTICES:
        assert model.point_line(model.unit_vector(lon, lat, 0, FIRST)) == (line + "\r\n").encode()
        assert line_with_neighbour(lon, lat, which, direction) == other, (lon, lat)


def hard_cases():
    text = HARD_CASES_FILE.read_text()
    for m in re.finditer(r"\{(\S+), (true|false), (0x[0-9a-f]+)\}", text):
        yield float.fromhex(m.group(1)), m.group(2) == "true", int(m.group(3), 16)


def vertex_forming(angle: float):
    """A vertex component (longitude, wrap flag) or latitude whose angle is `angle`: the
    integer v with (v * 0.000001) * r == angle, or a v beyond the later east limit with
    ((v * 0.000001) - 360) * r == angle; None when only a wrap under a lower east limit than a
    file's two forms it (the library's functions take any limit, a file's conversion only
    those two)."""
    guess = round(angle / model.RADIANS_PER_DEGREE / model.MICRO_DEGREE)
    for v in range(guess - 3, guess + 4):
        if -(2**31) <= v < 2**31 and model.angles(v, 0, 0, FIRST).lam == angle:
            return v, 0
    guess = round((angle / model.RADIANS_PER_DEGREE + 360) / model.MICRO_DEGREE)
    for v in range(guess - 3, guess + 4):
        if LATER < v < 2**31 and model.angles(v, 0, 1, LATER).lam == angle:
            return v, 1
    return None


# ---- a vertex step by step, for the definition's examples ----


def seventeen_digit_form(value: float) -> str:
    """A double's 17-digit form, rule 1 of the number format, as a decimal."""
    if value == 0:
        return "0"
    d, e = model.seventeen_digits(value)
    digits = str(d)
    point = len(digits) + e  # digits before the decimal point
    if point <= 0:
        text = "0." + "0" * -point + digits
    else:
        text = digits[:point] + "." + digits[point:]
    return ("-" if value < 0 else "") + text


def explain(longitude: int, latitude: int, wrap_flag: int, east_limit: int) -> str:
    """Every double of the vertex's conversion: its 17-digit form and its exact bits."""
    a = model.angles(longitude, latitude, wrap_flag, east_limit)
    of_lambda, of_phi = model.sin_cos(a.lam), model.sin_cos(a.phi)
    v = model.unit_vector(longitude, latitude, wrap_flag, east_limit)
    wraps = "wraps" if a.wraps else "does not wrap"
    rows = [
        (f"L = {longitude} * M" + (" - 360" if a.wraps else ""), a.longitude_degrees),
        ("lambda = L * R", a.lam),
        (f"phi = ({latitude} * M) * R", a.phi),
        ("sin lambda", of_lambda.sine),
        ("cos lambda", of_lambda.cosine),
        ("sin phi = z", of_phi.sine),
        ("cos phi = k", of_phi.cosine),
        ("x = cos lambda * k", v.x),
        ("y = sin lambda * k", v.y),
    ]
    lines = [f"wrap flag {wrap_flag}, east limit {east_limit}: the longitude {wraps}"]
    for name, value in rows:
        lines.append(f"{name:<24} {seventeen_digit_form(value):<22} {value.hex()}")
    lines.append(model.point_line(v).decode().rstrip())
    return "\n".join(lines) + "\n"


# ---- cases ----


@dataclass
class Case:
    topic: str
    name: str
    title: str
    data: bytes = None  # the input, placed as input.b
    arguments: list = field(default_factory=lambda: ["input.b"])
    existing: bytes = None  # an output.xml there before the run
    directories: list = field(default_factory=list)
    links: dict = field(default_factory=dict)
    input_as: str = "input.b"  # where the input is placed
    digest_only: bool = False  # the expected output by SHA-256 and size alone


TOPICS = [
    ("layout", "Layout and counts: records, byte order, zero and negative counts, no trailer"),
    ("wrap", "The wrap flag against both east limits"),
    ("extremes", "Poles, the antimeridian and the int32 extremes"),
    ("numbers", "The number format: exact halves, double rounding, signs of zeros, carries"),
    ("sin_cos", "Vertices whose text needs a correctly rounded sine and cosine"),
    ("cuts", "Cuts inside a header, inside and between point records, trailing bytes, loads"),
    ("failures", "Inputs that cannot be converted, and an output that cannot be written"),
    ("usage", "The command line (the program's own: the library's faces have none)"),
]


def layout_cases():
    yield Case("layout", "empty", "An empty file: the head and the root end tag", b"")
    example = header(7, 2, 1, (1, -1, 0, 0, 0, 0), -2) + points(
        [(10000000, 20000000), (-25000000, -90000000)]
    )
    assert len(example) == 52
    yield Case(
        "layout",
        "one_polygon",
        "One polygon of two points, every header field set (52 bytes); byte order, signs",
        example,
    )
    yield Case(
        "layout",
        "zero_count",
        "A point count of 0: the next header follows at once",
        header(1, 0) + polygon([(45000000, 45000000)], 2),
    )
    yield Case(
        "layout",
        "negative_counts",
        "Point counts -1, -5 and -2147483648 are read as none; then a polygon with a point",
        header(1, -1) + header(2, -5) + header(3, -(2**31)) + polygon([(0, 0)], 4),
    )
    yield Case(
        "layout",
        "unused_fields",
        "Attributes and the short field all ones, the id -1: they change nothing",
        polygon([(90000000, 0), (0, 45000000)], -1, 0, attributes=(-1,) * 6, short=-1),
    )
    control = bytes.fromhex("0d0a1a00")
    yield Case(
        "layout",
        "control_bytes",
        "Bytes 0D, 0A and 1A inside records are data (binary reading): latitude 1703962",
        struct.pack(">i", 0x0D0A1A00)
        + struct.pack(">i", 1)
        + control * 6
        + bytes.fromhex("0d0a")
        + bytes.fromhex("1a1a")
        + points([(0x0D0A1A0D, 0x001A001A)]),
    )
    counts = [255, 256, 257, 1, 0, 2, 511, 3]
    data = b""
    index = 0
    for number, count in enumerate(counts):
        vertices = []
        for _ in range(count):
            lon, lat = ORDINARY[index % len(ORDINARY)]
            vertices.append((lon + 7919 * index, lat - 104729 * (index % 5)))
            index += 1
        data += polygon(vertices, 100 + number, number % 2)
    yield Case(
        "layout",
        "many_points",
        "1035 points in 8 polygons of 255, 256, 257, 1, 0, 2, 511 and 3 points",
        data,
    )
    data = b"".join(polygon(ORDINARY[: i % 4], i, i % 3) for i in range(300))
    yield Case("layout", "many_polygons", "300 polygons of 0 to 3 points", data)
    yield Case(
        "layout",
        "replaces_longer_output",
        "An existing, longer output.xml is replaced whole",
        polygon([(0, 0)]),
        existing=b"<old/>\r\n" * 1000,
    )
    yield Case(
        "layout",
        "input_named_in_utf8",
        "An input named in UTF-8: the path is the argument's bytes",
        polygon([(45000000, 45000000)]),
        arguments=["côte 海岸.b"],
        input_as="côte 海岸.b",
    )
    yield Case(
        "layout",
        "fallback_line_across_a_load",
        "A point line whose text turns on a rounding residue straddles the first 1 MiB load",
        polygon(across_a_load()),
        digest_only=True,
    )
    count = 30000
    big = polygon([ORDINARY[i % len(ORDINARY)] for i in range(count)])
    yield Case(
        "layout",
        "over_one_load",
        f"A complete document of more than 1 MiB (one polygon of {count} points)",
        big,
        digest_only=True,
    )


def wrap_cases():
    edges_first = [269999999, 270000000, 270000001]
    edges_later = [179999999, 180000000, 180000001, 270000000]
    vertices_first = [(v, 0) for v in edges_first + WRAP_WITNESSES]
    vertices_later = [(v, 0) for v in edges_later + WRAP_WITNESSES]
    yield Case(
        "wrap",
        "east_limits",
        "Wrap flag 1: the first polygon wraps beyond 270 degrees, later ones beyond 180",
        polygon(vertices_first, 1, 1)
        + polygon(vertices_later, 2, 1)
        + polygon(vertices_later, 3, 1),
    )
    yield Case(
        "wrap",
        "flag_zero",
        "Wrap flag 0: no longitude wraps, under either limit",
        polygon(vertices_first, 1, 0) + polygon(vertices_later, 2, 0),
    )
    flags = [1, -1, -32768, 32767, 256, 255, 2]
    yield Case(
        "wrap",
        "flag_values",
        "Every nonzero flag wraps: 1, -1, -32768, 32767, 256 (low byte zero), 255, 2",
        b"".join(
            polygon([(v, 0) for v in WRAP_WITNESSES], 10 + i, flag) for i, flag in enumerate(flags)
        ),
    )
    yield Case(
        "wrap",
        "limit_after_empty_first",
        "The limit falls to 180 degrees after a first polygon without points",
        header(1, 0, 1) + polygon([(270000000, 0), (200000000, 30000000)], 2, 1),
    )
    yield Case(
        "wrap",
        "limit_after_negative_count",
        "... and after a first polygon with a negative count",
        header(1, -3, 1) + polygon([(270000000, 0)], 2, 1),
    )
    yield Case(
        "wrap",
        "limit_after_unflagged_first",
        "... and after a first polygon whose wrap flag is 0",
        polygon([(270000000, 0)], 1, 0) + polygon([(270000000, 0)], 2, 1),
    )
    yield Case(
        "wrap",
        "extremes",
        "Longitudes 2147483647 and -2147483648 (never wraps), -360 degrees, with and without "
        "the flag",
        polygon([(2147483647, 0), (-(2**31), 0), (-360000000, 0), (2147483647, 45000000)], 1, 1)
        + polygon([(2147483647, 0), (-(2**31), 0), (-360000000, 0)], 2, 1)
        + polygon([(2147483647, 0), (-(2**31), 0)], 3, 0),
    )


def extremes_cases():
    yield Case(
        "extremes",
        "axes_and_poles",
        "The axes, the poles at several longitudes, the diagonal",
        polygon(
            [
                (0, 0),
                (90000000, 0),
                (-90000000, 0),
                (0, 90000000),
                (0, -90000000),
                (123456789, 90000000),
                (-123456789, -90000000),
                (45000000, 45000000),
                (-135000000, -45000000),
            ]
        ),
    )
    yield Case(
        "extremes",
        "beyond_the_poles",
        "Latitudes beyond 90 degrees go through the same formulas",
        polygon(
            [
                (0, 90000001),
                (10000000, 100000000),
                (0, 100000000),
                (0, 180000000),
                (0, 270000000),
                (0, -100000000),
                (0, 360000000),
                (0, -360000000),
            ]
        ),
    )
    yield Case(
        "extremes",
        "antimeridian",
        "On the antimeridian: 180 and -180 degrees, under both limits",
        polygon([(180000000, 0), (-180000000, 0), (180000000, 45000000), (-180000000, -60000000)])
        + polygon([(180000000, 0), (180000001, 0), (-180000000, 0), (-179999999, 0)], 2, 1),
    )
    extremes = [2**31 - 1, -(2**31)]
    pairs = [(a, b) for a in extremes for b in extremes]
    yield Case(
        "extremes",
        "int32_extremes",
        "Longitudes and latitudes 2147483647 and -2147483648, with and without the flag",
        polygon(pairs, 1, 1) + polygon(pairs, 2, 1) + polygon(pairs, 3, 0),
    )


def unflagged_then_flagged(vertices) -> bytes:
    """The vertices without a wrap flag as the first polygon, those with it as a second one,
    whose flag is 1 (and whose longitudes, all beyond 270 degrees, wrap under either limit)."""
    return polygon([(v[0], v[1]) for v in vertices if not v[2]]) + polygon(
        [(v[0], v[1]) for v in vertices if v[2]], 2, 1
    )


def numbers_cases():
    for name, title, vertices in [
        (
            "exact_halves",
            "Components exactly j/64, a half at the sixth decimal: rounded up in magnitude",
            EXACT_HALVES,
        ),
        (
            "double_rounding",
            "Components just below a half whose 17-digit form is the half: rounded up",
            DOUBLE_ROUNDINGS,
        ),
        (
            "below_a_half",
            "Components just below a half, 17-digit form below it, shortest form the half: down",
            BELOW_HALVES,
        ),
    ]:
        yield Case("numbers", name, title, unflagged_then_flagged(vertices))
    yield Case(
        "numbers",
        "signs_of_zeros",
        "A negative value that rounds to zero keeps its minus; negative zero has none",
        polygon(
            [
                (0, 100000000),  # y = 0 * cos(100 degrees) = -0
                (-1, 0),  # y = -1.7e-8
                (0, -1),  # z = -1.7e-8
                (-180000000, 0),  # y = sin(-pi) = -1.2e-16
                (270000000, 0),  # x = -1.8e-16
                (1, 0),
                (90000000, 90000000),  # x = 6.1e-17 * 6.1e-17
            ]
        ),
    )
    yield Case(
        "numbers",
        "fifth_decimal",
        "Values about 0.000005 and 0.999995: where the fifth decimal turns",
        polygon(
            [
                (286, 0),  # y 0.0000049916...: 0.00000
                (287, 0),  # y 0.0000050090...: 0.00001
                (-286, 0),
                (-287, 0),
                (0, 181185),  # x 0.99999500001...: 1.00000
                (0, 181186),  # x 0.99999499995...: 0.99999
                (0, -181185),
                (0, -181186),
            ]
        ),
    )
    yield Case(
        "numbers",
        "carries",
        "A carry through the nines into the integer part: 1.00000 and -1.00000",
        polygon([(0, 89900000), (0, -89900000), (0, 150000), (180000000, 150000)]),
    )


# The exhaustive run's hardest angles that a file's conversion forms and that the library's
# wider set (wraps under any east limit) pushed out of the 48 of sin_cos_hard_cases.inc: with
# them the case keeps the 48 hardest angles of files. Their values are the model's own.
HARD_ANGLES_OF_FILES = [
    float.fromhex(text)
    for text in (
        "0x1.dd7488be66757p+4",
        "0x1.3b0017e143e7bp+3",
        "0x1.6851c98143701p+3",
        "0x1.f6c464e5cf435p+2",
        "0x1.afda475ed5074p+3",
        "0x1.9aab62f4a7cecp+0",
        "0x1.eef15f78c9e74p+2",
    )
]


def sin_cos_cases():
    vertices = []
    angles = [angle for angle, _, _ in hard_cases()]
    for angle in angles + [a for a in HARD_ANGLES_OF_FILES if a not in angles]:
        formed = vertex_forming(angle)
        if formed is not None:
            vertices.append(formed)
    # Each angle as a longitude on the equator (k = 1, so x and y are its cosine and sine), and
    # once more as a latitude where it forms one without a wrap (z is its sine).
    unwrapped = [(v, 0) for v, flag in vertices if not flag]
    wrapped = [(v, 0) for v, flag in vertices if flag]
    latitudes = [(0, v) for v, flag in vertices if not flag]
    yield Case(
        "sin_cos",
        "hardest_angles",
        f"The {len(vertices)} angles whose sine or cosine lies nearest a rounding midpoint "
        "(the exhaustive run's), as longitudes and latitudes",
        polygon(unwrapped + latitudes, 1, 0) + polygon(wrapped, 2, 1),
    )
    yield Case(
        "sin_cos",
        "platform_differences",
        "Two vertices whose line some platforms' C libraries wrote otherwise",
        polygon([(lon, lat) for lon, lat, _, _ in PLATFORM_VERTICES]),
    )


def lines_of_length(total: int) -> list:
    """Vertices whose point lines (46 bytes with no minus sign, 47 with one) add up to
    `total` bytes."""
    plain, negative = (45000000, 45000000), (45000000, -45000000)
    assert len(model.point_line(model.unit_vector(*plain, 0, FIRST))) == 46
    assert len(model.point_line(model.unit_vector(*negative, 0, FIRST))) == 47
    with_minus = (total - 46 * (total // 46)) % 46  # 47 b + 46 a = total, b < 46
    return [negative] * with_minus + [plain] * ((total - 47 * with_minus) // 46)


def across_a_load() -> list:
    """Vertices whose document has a line of (-180000000, 0) (its y a residue of -1.2e-16,
    written -0.00000) begin 20 bytes before the end of the first load, and more after it."""
    residue = (-180000000, 0)
    head = len(model.HEAD) + len(model.POLYGON_START)
    return lines_of_length(model.LOAD - 20 - head) + [residue] * 3 + [(45000000, 45000000)] * 3


def cuts_cases():
    whole = polygon([(10000000, 20000000), (-25000000, -90000000)], 7, 1)
    yield Case("cuts", "header_1_byte", "A file of 1 byte: no header, an empty document", b"\x00")
    yield Case(
        "cuts",
        "header_35_bytes",
        "A file of 35 bytes: no whole header, an empty document, status 0",
        header(7, 2)[:35],
    )
    yield Case(
        "cuts",
        "trailing_1_byte",
        "1 byte after the last whole polygon: ignored",
        whole + b"\xff",
    )
    yield Case(
        "cuts",
        "trailing_35_bytes",
        "35 bytes after the last whole polygon: ignored",
        whole + header(9, 5, 1)[:35],
    )
    yield Case(
        "cuts",
        "trailing_36_bytes",
        "36 bytes after the last polygon are a header, with whatever count they hold",
        whole + header(9, 0, 1),
    )
    yield Case(
        "cuts",
        "inside_point",
        "Count 5, three whole points and 4 bytes: polygon 7, point 3; nothing written",
        polygon([(0, 0), (1000000, 1000000), (2000000, 2000000)], 7, count=5) + b"\x00" * 4,
    )
    yield Case(
        "cuts",
        "between_points",
        "Count 5 and three whole points: polygon 7, point 3",
        polygon([(0, 0), (1000000, 1000000), (2000000, 2000000)], 7, count=5),
    )
    yield Case(
        "cuts",
        "after_header",
        "A header of count 2 and nothing after it: point 0",
        header(7, 2),
    )
    yield Case(
        "cuts",
        "point_1_byte",
        "A header of count 1 and 1 byte: point 0",
        header(7, 1) + b"\x01",
    )
    yield Case(
        "cuts",
        "point_7_bytes",
        "A header of count 1 and 7 bytes: point 0",
        header(7, 1) + points([(1, 2)])[:7],
    )
    yield Case(
        "cuts",
        "second_polygon",
        "The first polygon whole, the second cut: polygon 9, point 1",
        whole + polygon([(0, 0)], 9, count=3) + b"\x00\x00",
    )
    for polygon_id, name in [
        (-7, "negative_id"),
        (-(2**31), "smallest_id"),
        (2**31 - 1, "largest_id"),
    ]:
        yield Case(
            "cuts",
            name,
            f"A cut point list of polygon {polygon_id}: the id in signed decimal",
            polygon([(0, 0)], polygon_id, count=2),
        )
    yield Case(
        "cuts",
        "largest_count",
        "Count 2147483647 and two points: point 2",
        polygon([(0, 0), (1, 1)], 5, count=2**31 - 1),
    )
    count = 30000
    yield Case(
        "cuts",
        "after_one_load",
        "A cut after more than 1 MiB of document: the first 1 MiB stays, no more",
        polygon([ORDINARY[i % len(ORDINARY)] for i in range(count)], 3, count=count + 1),
        digest_only=True,
    )
    head = len(model.HEAD) + len(model.POLYGON_START)
    for total, name, what in [
        (model.LOAD, "exactly_one_load", "exactly 1 MiB of document: all of it stays"),
        (model.LOAD - 1, "one_byte_short_of_a_load", "1 MiB less a byte: nothing stays"),
    ]:
        vertices = lines_of_length(total - head)
        yield Case(
            "cuts",
            name,
            f"A cut after {what}",
            polygon(vertices, 4, count=len(vertices) + 1),
            digest_only=True,
        )
    vertices = across_a_load()
    yield Case(
        "cuts",
        "fallback_line_across_a_load",
        "A cut after a line that straddles the first load and turns on a residue: 1 MiB stays",
        polygon(vertices, 4, count=len(vertices) + 1),
        digest_only=True,
    )
    yield Case(
        "cuts",
        "named_in_utf8",
        "A cut point list of an input named in UTF-8: its bytes in the message",
        polygon([(0, 0)], 7, count=2),
        arguments=["côte 海岸.b"],
        input_as="côte 海岸.b",
    )
    yield Case(
        "cuts",
        "over_existing_output",
        "A cut over an existing output.xml: it was emptied, and stays empty",
        polygon([(0, 0)], 7, count=2),
        existing=b"<old/>\r\n" * 1000,
    )


def failures_cases():
    sample = polygon([(45000000, 45000000)])
    yield Case(
        "failures",
        "missing_input",
        "No such file: the message, status 1, no output.xml",
        arguments=["missing.b"],
    )
    yield Case(
        "failures",
        "missing_input_keeps_output",
        "No such file: an existing output.xml stays as it was",
        arguments=["missing.b"],
        existing=b"<old/>\r\n",
    )
    yield Case(
        "failures",
        "missing_input_named_in_utf8",
        "No such file, named in UTF-8: its bytes in the message",
        arguments=["côte 海岸.b"],
    )
    yield Case(
        "failures",
        "empty_argument",
        "An empty argument names no file: the message ends 'file .'",
        arguments=[""],
    )
    yield Case(
        "failures",
        "input_is_directory",
        "The input is a directory: as a missing file",
        arguments=["directory.b"],
        directories=["directory.b"],
    )
    yield Case(
        "failures",
        "input_is_output",
        "The input is output.xml itself: refused, the file untouched",
        sample,
        arguments=["output.xml"],
        input_as="output.xml",
    )
    yield Case(
        "failures",
        "input_is_output_by_link",
        "The input is output.xml by another name (a hard link): refused, untouched",
        sample,
        input_as="output.xml",
        links={"input.b": "output.xml"},
    )
    yield Case(
        "failures",
        "output_is_directory",
        "output.xml is a directory: the write failure is reported, status 1",
        sample,
        directories=["output.xml"],
    )


def usage_cases():
    yield Case(
        "usage",
        "no_argument",
        "No argument: the usage line, status 1, output.xml untouched",
        polygon([(0, 0)]),
        arguments=[],
        existing=b"<old/>\r\n",
    )
    yield Case(
        "usage",
        "two_arguments",
        "Two arguments: the usage line, status 1, no output.xml",
        polygon([(0, 0)]),
        arguments=["input.b", "input.b"],
    )


def all_cases() -> list:
    cases = []
    for make in (
        layout_cases,
        wrap_cases,
        extremes_cases,
        numbers_cases,
        sin_cos_cases,
        cuts_cases,
        failures_cases,
        usage_cases,
    ):
        cases.extend(make())
    names = [f"{c.topic}/{c.name}" for c in cases]
    assert len(names) == len(set(names)), "two cases of one name"
    return cases


# ---- writing the suite ----


def description_of(case: Case) -> dict:
    files = {}
    if case.data is not None:
        files[case.input_as] = "input.b"
    if case.existing is not None:
        files["output.xml"] = "existing.xml"
    return {
        "title": case.title,
        "arguments": case.arguments,
        "files": files,
        "directories": case.directories,
        "links": case.links,
    }


def expected_run(case: Case, description: dict, case_dir: Path):
    """What the model, run as the program, does with the case: its status, standard error and
    the run directory afterwards."""
    work = Path(tempfile.mkdtemp(prefix="lurvo-generate-"))
    try:
        runner.prepare(runner.Case(f"{case.topic}/{case.name}", case_dir, description), work)
        messages = io.StringIO()
        here = os.getcwd()
        os.chdir(work)
        try:
            with contextlib.redirect_stderr(messages):
                status = model.run(list(case.arguments))
        finally:
            os.chdir(here)
        output = work / model.OUTPUT
        if output.is_dir():
            result = {"directory": True}, None
        elif not output.exists():
            result = {"absent": True}, None
        else:
            result = None, output.read_bytes()
        return status, messages.getvalue(), result
    finally:
        shutil.rmtree(work)


def write_case(case: Case, root: Path) -> dict:
    case_dir = root / case.topic / case.name
    case_dir.mkdir(parents=True)
    if case.data is not None:
        (case_dir / "input.b").write_bytes(case.data)
    if case.existing is not None:
        (case_dir / "existing.xml").write_bytes(case.existing)
    description = description_of(case)
    status, stderr, (kind, document) = expected_run(case, description, case_dir)
    if kind is not None:
        output = kind
    elif case.digest_only and len(document) > 1 << 16:
        output = {"sha256": hashlib.sha256(document).hexdigest(), "size": len(document)}
    else:
        (case_dir / "output.xml").write_bytes(document)
        output = {"file": "output.xml"}
    description.update(status=status, stderr=stderr, output=output)
    (case_dir / "case.json").write_text(json.dumps(description, indent=2) + "\n", "utf-8")
    return description


def summary_of_output(output: dict) -> str:
    if output.get("absent"):
        return "absent"
    if output.get("directory"):
        return "a directory"
    if "size" in output:
        return f"{output['size']} bytes (SHA-256)"
    return "file"


def write_index(cases: list, descriptions: list, root: Path) -> None:
    counts = {topic: 0 for topic, _ in TOPICS}
    for case in cases:
        counts[case.topic] += 1
    lines = [
        "# The cases",
        "",
        "Made by `conformance/generate.py`; do not edit. Each directory holds `case.json` (the",
        "arguments, what the run directory holds first, the expected status, standard error and",
        "output), `input.b` when the case has an input, and the expected `output.xml` when it is",
        "compared byte for byte. See `conformance/README.md`.",
        "",
        "| topic | cases | what |",
        "|---|---|---|",
    ]
    for topic, title in TOPICS:
        lines.append(f"| `{topic}` | {counts[topic]} | {title} |")
    lines.append(f"| all | {len(cases)} | |")
    lines += ["", "| case | what it tests | input | status | output.xml |", "|---|---|---|---|---|"]
    for case, d in zip(cases, descriptions):
        size = "none" if case.data is None else f"{len(case.data)} bytes"
        lines.append(
            f"| `{case.topic}/{case.name}` | {d['title']} | {size} | {d['status']} | "
            f"{summary_of_output(d['output'])} |"
        )
    (root / "index.md").write_text("\n".join(lines) + "\n", "utf-8")
    (root / "topics.json").write_text(json.dumps([t for t, _ in TOPICS]) + "\n", "utf-8")


def generate(root: Path) -> None:
    check_model()
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    cases = all_cases()
    descriptions = [write_case(case, root) for case in cases]
    write_index(cases, descriptions, root)


def differences(made: Path, committed: Path) -> list:
    found = []

    def walk(comparison: filecmp.dircmp, prefix: str) -> None:
        for name in comparison.left_only:
            found.append(f"{prefix}{name}: made, not committed")
        for name in comparison.right_only:
            found.append(f"{prefix}{name}: committed, not made")
        _, mismatch, errors = filecmp.cmpfiles(
            comparison.left, comparison.right, comparison.common_files, shallow=False
        )
        found.extend(f"{prefix}{name}: differs" for name in mismatch + errors)
        for name, sub in comparison.subdirs.items():
            walk(sub, f"{prefix}{name}/")

    walk(filecmp.dircmp(made, committed), "")
    return found


# ---- proposing vertices for the number cases ----


def search(seconds: float) -> None:
    """Proposes vertices whose component is a double of a chosen kind: exactly j/64, or just
    below a half with its 17-digit form the half or below it. Latitudes near 0 make k a double
    just below 1 by few ulps, so that the product sweeps the doubles just below sin or cos of
    a longitude's angle; the platform's own functions propose, the model decides."""
    import time

    r, micro = model.RADIANS_PER_DEGREE, model.MICRO_DEGREE
    start = time.monotonic()

    def angle(v, wraps):
        degrees = v * micro
        return (degrees - 360.0 if wraps else degrees) * r

    def variants(v):
        yield v, 0
        for n in range(1, 6):
            w = v + 360000000 * n
            if w < 2**31:
                yield w, 0
                yield w, 1

    def hunt(d, steps):
        for name, function, inverse, direction in (
            ("y", math.sin, math.asin, 1),
            ("x", math.cos, math.acos, -1),
        ):
            first = (math.ceil if direction > 0 else math.floor)(inverse(d) / r / micro)
            for i in range(steps):
                for w, flag in variants(first + direction * i):
                    a = function(angle(w, flag))
                    if a <= d:
                        continue
                    u0 = round(math.acos(d / a) / r / micro)
                    for u in (u0 - 1, u0, u0 + 1):
                        if a * math.cos(u * micro * r) == d:
                            value = component(model.unit_vector(w, u, flag, LATER), name)
                            if value == d:
                                return (w, u, flag, name)
        return None

    kinds = {"exact half": [], "17 digits a half": [], "17 digits below a half": []}
    for n in range(0, 10**5, 7):
        m = Fraction(2 * n + 1, 2 * 10**5)
        d = model.double_nearest(m)
        if Fraction(d) == m:
            kinds["exact half"].append(d)
            continue
        if Fraction(d) > m:
            d = math.nextafter(d, 0.0)
        digits, e = model.seventeen_digits(d)
        if Fraction(digits) * Fraction(10) ** e == m:
            kinds["17 digits a half"].append(d)
        elif m - Fraction(d) < Fraction(1, 10**16):
            kinds["17 digits below a half"].append(d)
    for kind, targets in kinds.items():
        for d in targets:
            if time.monotonic() - start > seconds:
                return
            found = hunt(d, 3000)
            if found:
                print(f"{kind}: {d!r}: {found}", flush=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases", type=Path, default=HERE / "cases")
    parser.add_argument("--check", action="store_true", help="compare with the committed cases")
    parser.add_argument(
        "--program",
        nargs=argparse.REMAINDER,
        help="then run this converter on the cases (conformance/run); any failure fails",
    )
    parser.add_argument("--search", type=float, metavar="SECONDS", nargs="?", const=600)
    parser.add_argument(
        "--explain",
        type=int,
        nargs=4,
        metavar=("LONGITUDE", "LATITUDE", "WRAP_FLAG", "EAST_LIMIT"),
        help="print the doubles of one vertex's conversion",
    )
    options = parser.parse_args()
    if options.explain:
        print(explain(*options.explain), end="")
        return 0
    if options.search:
        search(options.search)
        return 0
    if options.check:
        scratch = Path(tempfile.mkdtemp(prefix="lurvo-cases-"))
        try:
            made = scratch / "cases"
            generate(made)
            found = differences(made, options.cases)
            for line in found:
                print(line)
            if found:
                print(f"the committed cases differ from what {Path(__file__).name} makes")
                return 1
            print(f"the committed cases are what {Path(__file__).name} makes")
        finally:
            shutil.rmtree(scratch)
    else:
        generate(options.cases)
        print(f"wrote {options.cases}")
    if options.program:
        run = [sys.executable, str(HERE / "run"), "--cases", str(options.cases), "--"]
        return subprocess.run(run + options.program, check=False).returncode
    return 0


if __name__ == "__main__":
    sys.exit(main())
