#!/usr/bin/env python3
"""The format's definition (docs/format.md) as a slow, plain Python model, with nothing but the
standard library: exact rational arithmetic for every IEEE double operation, a correctly rounded
sine and cosine of its own, the number format on the double's exact value, and the reading of a
shoreline file. The conformance suite's expected documents are made with it (generate.py), and
it holds no code of lurvo's: it is the independent computation that the suite is checked by.

Used as a program, it is a converter itself, started as any converter is:

    python3 conformance/reference.py coast.b      # writes ./output.xml

with the messages, exit statuses and partial outputs that the definition gives (the lock that
keeps two writers out of one output.xml is left out: the suite cannot test it).

Every double the model computes is rounded from an exact rational by `double_nearest`; Python's
own float arithmetic is used only to check it (the two must agree on any IEEE machine). The sine
and cosine come from Taylor series in fixed point with proven error bounds: the exact value is
known to lie in an interval, and when both ends of the interval do not round to the same double,
the precision is doubled until they do (the exact value of a sine or cosine of a nonzero double
is irrational, so it is never a rounding midpoint itself and the loop ends).
"""

from __future__ import annotations

import functools
import math
import os
import struct
import sys
from fractions import Fraction
from typing import NamedTuple, Optional

# ---- IEEE double from exact rationals ----


def double_nearest(q: Fraction) -> float:
    """The double nearest the rational q, a tie going to the even significand, as IEEE
    rounding to nearest gives it. Subnormals are handled; no value here overflows."""
    if q == 0:
        return 0.0
    negative = q < 0
    n, d = abs(q.numerator), q.denominator
    # e: the exponent of the last significand bit, so that 2^52 <= q / 2^e < 2^53.
    e = n.bit_length() - d.bit_length() - 53
    while True:
        num, den = (n, d << e) if e >= 0 else (n << -e, d)
        if num < den << 52:
            e -= 1
        elif num >= den << 53:
            e += 1
        else:
            break
    if e < -1074:  # a subnormal: the last bit is 2^-1074
        e = -1074
        num, den = n << 1074, d
    m, rest = divmod(num, den)
    if 2 * rest > den or (2 * rest == den and m & 1):
        m += 1
    value = math.ldexp(m, e)  # exact: m has at most 54 bits
    return -value if negative else value


def exact(x: float) -> Fraction:
    return Fraction(x)


def multiply(a: float, b: float) -> float:
    """a * b rounded once, from the exact product; held to the machine's own product."""
    product = double_nearest(exact(a) * exact(b))
    assert product == a * b, (a, b)
    return product


def subtract(a: float, b: float) -> float:
    difference = double_nearest(exact(a) - exact(b))
    assert difference == a - b, (a, b)
    return difference


# ---- pi, by Machin's formula in fixed point ----


def _arctan_inverse(x: int, bits: int) -> tuple[int, int]:
    """atan(1/x) * 2^bits as an integer and a bound of its error in units (x >= 2)."""
    total = 0
    power = (1 << bits) // x  # 2^bits / x^(2i+1), each step's floor within 1 unit
    i = 0
    x2 = x * x
    while power:
        term = power // (2 * i + 1)
        total += -term if i & 1 else term
        power //= x2
        i += 1
    # Each power is within 1.1 units of its exact value and each term within 2.1: the sum is
    # within 3 units a term, the neglected tail below one unit.
    return total, 3 * i + 1


@functools.lru_cache(maxsize=None)
def pi_interval(bits: int) -> tuple[Fraction, Fraction]:
    """Rationals lo < pi < hi with hi - lo below 2^-bits."""
    guard = bits + 24
    a, ea = _arctan_inverse(5, guard)
    b, eb = _arctan_inverse(239, guard)
    value = 16 * a - 4 * b  # pi/4 = 4 atan(1/5) - atan(1/239)
    error = 16 * ea + 4 * eb + 1
    assert error < 1 << 23
    return Fraction(value - error, 1 << guard), Fraction(value + error, 1 << guard)


# ---- sine and cosine in fixed point ----


def _series(x: int, bits: int, odd: bool) -> tuple[int, int]:
    """sin(x / 2^bits) (odd) or cos(x / 2^bits) times 2^bits, for |x| < 0.8 * 2^bits, and a
    bound of its error in units of 2^-bits.

    The terms x^k / k! are formed one from the last, |t_i| = |t_(i-1)| * x^2 / ((k-1) k), each
    product and quotient floored: with x^2 within one unit and divisors of at least 2, an
    error of at most 2 units in t_(i-1) leaves at most (2 + 1 + 1) / 2 + 1 = 3, and from the
    second divisor on (at least 6) at most 2 again; so each term is within 3 units. The series
    alternates with terms falling in magnitude, so the tail after the last nonzero term is
    below that term's next one, at most 3 units too.
    """
    one = 1 << bits
    x2 = (x * x) >> bits
    term = abs(x) if odd else one
    total = term
    k = 1 if odd else 0
    count = 0
    while term:
        term = ((term * x2) >> bits) // ((k + 1) * (k + 2))
        k += 2
        count += 1
        total += -term if count & 1 else term
    if odd and x < 0:
        total = -total
    return total, 3 * count + 6


class SinCos(NamedTuple):
    sine: float
    cosine: float


def _interval_of(value: tuple[int, int], bits: int) -> tuple[Fraction, Fraction]:
    v, error = value
    return Fraction(v - error, 1 << bits), Fraction(v + error, 1 << bits)


def _reduced_bounds(a: Fraction, bits: int) -> tuple[int, int, int]:
    """k and the integers lo <= hi with (a - k pi/2) * 2^bits within [lo, hi]."""
    pi_lo, pi_hi = pi_interval(bits + 16)
    k = math.floor(a / ((pi_lo + pi_hi) / 4) + Fraction(1, 2))
    r_ends = (a - k * pi_lo / 2, a - k * pi_hi / 2)
    lo = math.floor(min(r_ends) * (1 << bits))
    hi = math.ceil(max(r_ends) * (1 << bits))
    return k, lo, hi


def _sin_cos_intervals(a: Fraction, bits: int):
    k, lo, hi = _reduced_bounds(a, bits)
    assert abs(lo) < (8 << bits) // 10 and abs(hi) < (8 << bits) // 10
    # sin rises over the whole reduced range; cos rises up to 0 and falls after it.
    s_lo = _interval_of(_series(lo, bits, True), bits)[0]
    s_hi = _interval_of(_series(hi, bits, True), bits)[1]
    c_at_lo = _interval_of(_series(lo, bits, False), bits)
    c_at_hi = _interval_of(_series(hi, bits, False), bits)
    if lo >= 0:
        cosine = (c_at_hi[0], c_at_lo[1])
    elif hi <= 0:
        cosine = (c_at_lo[0], c_at_hi[1])
    else:
        cosine = (min(c_at_lo[0], c_at_hi[0]), Fraction(1))
    sine = (s_lo, s_hi)

    def negated(interval):
        return (-interval[1], -interval[0])

    quadrant = k % 4
    if quadrant == 0:
        return sine, cosine
    if quadrant == 1:
        return cosine, negated(sine)
    if quadrant == 2:
        return negated(sine), negated(cosine)
    return negated(cosine), sine


def _rounded(interval) -> Optional[float]:
    lo, hi = (double_nearest(end) for end in interval)
    return lo if lo == hi else None


@functools.lru_cache(maxsize=None)
def sin_cos(angle: float) -> SinCos:
    """The correctly rounded sine and cosine of the double `angle` (|angle| < 2^11): each the
    double nearest the exact value."""
    if angle == 0:
        return SinCos(angle, 1.0)  # sin(+-0) = +-0, cos(0) = 1, both exact
    a = exact(angle)
    bits = 128
    while True:
        sine, cosine = _sin_cos_intervals(a, bits)
        s, c = _rounded(sine), _rounded(cosine)
        if s is not None and c is not None:
            # A check of the series and the quadrants, not of the rounding: the platform's
            # own functions are within an ulp or two.
            assert abs(s - math.sin(angle)) <= 2 * math.ulp(s), angle
            assert abs(c - math.cos(angle)) <= 2 * math.ulp(c), angle
            return SinCos(s, c)
        bits *= 2


# ---- the constants and the unit vector ----

MICRO_DEGREE = double_nearest(Fraction(1, 10**6))
FULL_TURN = 360.0
RADIANS_PER_DEGREE = _rounded(tuple(end / 180 for end in pi_interval(200)))
FIRST_EAST_LIMIT = 270000000
LATER_EAST_LIMIT = 180000000
assert MICRO_DEGREE == 0.000001
assert RADIANS_PER_DEGREE == 0.017453292519943295


class Angles(NamedTuple):
    longitude_degrees: float  # after the wrap, when it wraps
    wraps: bool
    lam: float
    phi: float


def angles(longitude: int, latitude: int, wrap_flag: int, east_limit: int) -> Angles:
    wraps = wrap_flag != 0 and longitude > east_limit
    degrees = multiply(float(longitude), MICRO_DEGREE)
    if wraps:
        degrees = subtract(degrees, FULL_TURN)
    lam = multiply(degrees, RADIANS_PER_DEGREE)
    phi = multiply(multiply(float(latitude), MICRO_DEGREE), RADIANS_PER_DEGREE)
    return Angles(degrees, wraps, lam, phi)


class UnitVector(NamedTuple):
    x: float
    y: float
    z: float


@functools.lru_cache(maxsize=None)
def unit_vector(longitude: int, latitude: int, wrap_flag: int, east_limit: int) -> UnitVector:
    a = angles(longitude, latitude, wrap_flag, east_limit)
    of_lambda = sin_cos(a.lam)
    of_phi = sin_cos(a.phi)
    k = of_phi.cosine
    return UnitVector(multiply(of_lambda.cosine, k), multiply(of_lambda.sine, k), of_phi.sine)


# ---- the number format ----


def seventeen_digits(value: float) -> tuple[int, int]:
    """The magnitude of a nonzero double rounded to 17 significant digits, a half going up:
    (D, E) with 10^16 <= D <= 10^17 and the rounded magnitude D * 10^E."""
    q = abs(exact(value))
    e = math.floor(math.log10(q.numerator) - math.log10(q.denominator)) - 16
    while True:  # the estimate may be one off: 10^16 <= q / 10^e < 10^17, exactly
        scaled = q / Fraction(10) ** e
        if scaled < 10**16:
            e -= 1
        elif scaled >= 10**17:
            e += 1
        else:
            break
    d = math.floor(scaled)
    if scaled - d >= Fraction(1, 2):
        d += 1
    return d, e


def format_number(value: float) -> str:
    """The document's text of a double: the sign of a negative value (none for zeros), the
    integer part, a full stop and five decimals, the exact value rounded to 17 significant
    digits and that to five decimals, halves away from zero both times."""
    if value == 0:
        return "0.00000"
    d, e = seventeen_digits(value)
    shift = e + 5  # the 17-digit decimal times 10^5 is d * 10^shift
    if shift >= 0:
        units = d * 10**shift
    else:
        units, rest = divmod(d, 10**-shift)
        if 2 * rest >= 10**-shift:
            units += 1
    whole, decimals = divmod(units, 10**5)
    return f"{'-' if value < 0 else ''}{whole}.{decimals:05d}"


# ---- the document ----

HEAD = b'<?xml version="1.0" encoding="iso-8859-1"?>\r\n<shorelinedata>\r\n'
POLYGON_START = b"<polygon>\r\n"
POLYGON_END = b"</polygon>\r\n"
DOCUMENT_END = b"</shorelinedata>"
LOAD = 1 << 20  # the output buffer: the document reaches the file in loads of this size


@functools.lru_cache(maxsize=None)
def point_line(v: UnitVector) -> bytes:
    return (
        f'<point x="{format_number(v.x)}" y="{format_number(v.y)}" '
        f'z="{format_number(v.z)}"/>\r\n'
    ).encode("ascii")


# ---- the shoreline file ----

HEADER = struct.Struct(">ii6ihh")  # polygon_id, point_count, attributes, wrap_flag, short
POINT = struct.Struct(">ii")  # longitude, latitude


class Header(NamedTuple):
    polygon_id: int
    point_count: int
    attributes: tuple
    wrap_flag: int
    attribute_short: int


def decode_header(data: bytes, offset: int) -> Header:
    fields = HEADER.unpack_from(data, offset)
    return Header(fields[0], fields[1], fields[2:8], fields[8], fields[9])


class Conversion(NamedTuple):
    text: bytes  # the document's bytes as far as the conversion got
    complete: bool
    polygon_id: int = 0  # where a point list was cut short, when not complete
    point_index: int = 0
    trailing_bytes: int = 0

    def written(self) -> bytes:
        """What the output file holds afterwards: the whole document, or after a cut the
        whole loads handed over before it."""
        if self.complete:
            return self.text
        return self.text[: len(self.text) // LOAD * LOAD]


def convert_bytes(data: bytes) -> Conversion:
    """The document of a shoreline file's bytes, or as much of it as comes before a cut."""
    parts = [HEAD]
    offset = 0
    east_limit = FIRST_EAST_LIMIT
    while len(data) - offset >= HEADER.size:
        header = decode_header(data, offset)
        offset += HEADER.size
        parts.append(POLYGON_START)
        for index in range(max(header.point_count, 0)):
            if len(data) - offset < POINT.size:
                return Conversion(
                    b"".join(parts), False, header.polygon_id, index, len(data) - offset
                )
            longitude, latitude = POINT.unpack_from(data, offset)
            offset += POINT.size
            parts.append(point_line(unit_vector(longitude, latitude, header.wrap_flag, east_limit)))
        parts.append(POLYGON_END)
        east_limit = LATER_EAST_LIMIT
    parts.append(DOCUMENT_END)
    return Conversion(b"".join(parts), True, trailing_bytes=len(data) - offset)


# ---- the converting program ----

OUTPUT = "output.xml"
USAGE = "usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n"


def message_of(conversion: Conversion, path: str) -> str:
    return (
        f"lurvo:  Error reading file {path} for polygon {conversion.polygon_id}, "
        f"point {conversion.point_index}.\n"
    )


def run(arguments: list[str]) -> int:
    """The program: the argument, the input, the output file, the conversion, the message and
    the exit status, in the definition's order."""
    if len(arguments) != 1:
        sys.stderr.write(USAGE)
        return 1
    path = arguments[0]
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError:
        sys.stderr.write(f"lurvo:  Could not find file {path}.\n")
        return 1
    if os.path.exists(OUTPUT) and os.path.samefile(path, OUTPUT):
        sys.stderr.write(f"lurvo:  Input file {path} is the output file {OUTPUT}.\n")
        return 1
    conversion = convert_bytes(data)
    try:
        with open(OUTPUT, "wb") as output:
            output.write(conversion.written())
    except OSError:
        sys.stderr.write(f"lurvo:  Could not write file {OUTPUT}.\n")
        return 1
    if not conversion.complete:
        sys.stderr.write(message_of(conversion, path))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1:]))
