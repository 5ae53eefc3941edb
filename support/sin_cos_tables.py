#!/usr/bin/env python3
"""The constants of lurvo's correctly rounded sine and cosine (src/geometry/sin_cos.h), derived
from the mathematics with Python's integers alone, and the facts their error proofs use.

pi comes from Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), and sine and cosine from
their Taylor series, all in binary fixed point with WORK bits after the point, so every value
here is within 2^-(WORK - 16) of the truth. From them:

  the table path:  the step pi/128, its inverse, a three-part split of the step, the table of
                   sin and cos of j pi/128 (j = 0..63) as a 26-bit high part and a double low
                   part, and the Taylor coefficients 1/k! rounded to double;
  the exact path:  2/pi to 288 bits, pi/2 and 1/k! to 192 bits, as 32-bit limbs;
  the known angles: the angles that to_unit_vector forms at the multiples of 90 degrees, with
                   their sine and cosine correctly rounded, which the table path refuses;
  the proofs:      the nearest approach of a double of at most 64 in magnitude to a multiple
                   of pi/2, and the bounds the table path's proof quotes.

  support/sin_cos_tables.py            prints the header src/geometry/sin_cos_tables.h
  support/sin_cos_tables.py --facts    prints the facts for the proofs

tests/tools/test_sin_cos_tables.py holds the committed header to this script's output.
"""

import math
import sys
from fractions import Fraction

WORK = 480  # bits after the binary point in the fixed-point arithmetic below
ONE = 1 << WORK

TABLE_SIZE = 64  # entries per quarter turn: the step is pi/128
STEP_DIVISIONS = 128  # the step is pi / STEP_DIVISIONS
ANGLE_LIMIT = 64  # the fast and exact paths cover |a| <= 64
HIGH_PART_BITS = 26  # table high parts are multiples of 2^-26
STEP_PART_BITS = 41  # the step's first two parts have 41 significant bits
EXACT_FRACTION_LIMBS = 6  # the exact path's working fraction: 6 limbs of 32 bits
TWO_OVER_PI_LIMBS = 9
# The angle formula of to_unit_vector (src/geometry/angles.h), as the doubles it uses.
MICRO_DEGREE = 0.000001
FULL_TURN = 360.0
RADIANS_PER_DEGREE = 0.017453292519943295
QUARTER_TURN = 90000000  # millionths of a degree


def arctan_inverse(x):
    """atan(1/x) * ONE for an integer x > 1, by its series."""
    total = 0
    power = ONE // x
    x2 = x * x
    k = 0
    while power:
        term = power // (2 * k + 1)
        total += -term if k % 2 else term
        power //= x2
        k += 1
    return total


PI = 16 * arctan_inverse(5) - 4 * arctan_inverse(239)  # within 2^-(WORK - 8) of pi * ONE


def sin_cos_fixed(x):
    """(sin, cos) * ONE of x / ONE, |x| <= 2 ONE, by Taylor series."""
    sine = 0
    cosine = 0
    term = ONE  # x^k / k! * ONE
    k = 0
    while term:
        if k % 4 == 0:
            cosine += term
        elif k % 4 == 1:
            sine += term
        elif k % 4 == 2:
            cosine -= term
        else:
            sine -= term
        k += 1
        term = term * x // ONE // k
    return sine, cosine


def to_double(value):
    """The double nearest value / ONE (Fraction's float rounds to nearest)."""
    return float(Fraction(value, ONE))


def exact(d):
    """A double as an exact fixed-point integer (all doubles used here are multiples of
    2^-WORK)."""
    f = Fraction(d)
    scaled = f * ONE
    assert scaled.denominator == 1, d
    return scaled.numerator


def round_to_multiple(value, bits):
    """value / ONE rounded to the nearest multiple of 2^-bits, as a double."""
    unit = 1 << (WORK - bits)
    q, rem = divmod(value, unit)
    if 2 * rem >= unit:
        q += 1
    return float(Fraction(q, 1 << bits))


def round_to_significant(value, bits):
    """value / ONE (positive) rounded to `bits` significant bits, as a double."""
    f = Fraction(value, ONE)
    e = 0
    while f >= 2:
        f /= 2
        e += 1
    while f < 1:
        f *= 2
        e -= 1
    scaled = f * (1 << (bits - 1))
    q = scaled.numerator // scaled.denominator
    if 2 * (scaled - q) >= 1:
        q += 1
    return float(Fraction(q) * Fraction(2) ** (e - bits + 1))


def significant_bits(d):
    f = Fraction(d)
    if f == 0:
        return 0
    n = abs(f.numerator)
    while n % 2 == 0:
        n //= 2
    return n.bit_length()


def limbs(value_fraction, fraction_bits, count):
    """The fraction floor(value * 2^fraction_bits) as `count` 32-bit limbs, most significant
    first (the value being below 2^(32 count - fraction_bits))."""
    scaled = value_fraction
    out = []
    for i in range(count):
        out.append((scaled >> (32 * (count - 1 - i))) & 0xFFFFFFFF)
    return out


def fixed_floor(value, fraction_bits):
    """floor(value / ONE * 2^fraction_bits) for value >= 0."""
    return value >> (WORK - fraction_bits)


def hexd(d):
    return float(d).hex()


def constants():
    step = PI // STEP_DIVISIONS
    c = {}
    c["inverse_step"] = float(Fraction(STEP_DIVISIONS) / Fraction(PI, ONE))
    step_1 = round_to_significant(step, STEP_PART_BITS)
    rest = step - exact(step_1)
    step_2 = round_to_significant(abs(rest), STEP_PART_BITS) * (1 if rest > 0 else -1)
    rest -= exact(step_2)
    step_3 = to_double(rest)
    c["step_1"], c["step_2"], c["step_3"] = step_1, step_2, step_3
    c["step_remainder"] = rest - exact(step_3)
    table = []
    for j in range(TABLE_SIZE):
        s, co = sin_cos_fixed(j * step)
        sh = round_to_multiple(s, HIGH_PART_BITS)
        ch = round_to_multiple(co, HIGH_PART_BITS)
        sl = to_double(s - exact(sh))
        cl = to_double(co - exact(ch))
        table.append((sh, sl, ch, cl, s - exact(sh) - exact(sl), co - exact(ch) - exact(cl)))
    c["table"] = table
    c["sin_coefficients"] = [
        float(Fraction((-1) ** (i + 1), factorial(2 * i + 3))) for i in range(4)
    ]
    c["cos_coefficients"] = [float(Fraction((-1) ** i, factorial(2 * i + 4))) for i in range(3)]
    # The exact path.
    two_over_pi = (2 * ONE * ONE) // PI  # 2/pi * ONE
    c["two_over_pi"] = limbs(
        fixed_floor(two_over_pi, 32 * TWO_OVER_PI_LIMBS), 32 * TWO_OVER_PI_LIMBS, TWO_OVER_PI_LIMBS
    )
    frac_bits = 32 * EXACT_FRACTION_LIMBS
    half_pi = fixed_floor(PI // 2, frac_bits)
    c["half_pi"] = limbs(half_pi, frac_bits, EXACT_FRACTION_LIMBS + 1)
    # 1/k! for the series of the exact path: sin r = r - r z (1/3! - z (1/5! - ...)), cos r =
    # 1 - z (1/2! - z (1/4! - ...)), each to the first term below 2^-200 at r = pi/4.
    quarter = PI // 4
    reciprocal = []
    k = 2
    while True:
        term_bound = Fraction(quarter, ONE) ** k / factorial(k)
        if term_bound < Fraction(1, 2**200):
            break
        reciprocal.append(
            limbs(fixed_floor(ONE // factorial(k), frac_bits), frac_bits, EXACT_FRACTION_LIMBS + 1)
        )
        k += 1
    c["reciprocal_factorials"] = reciprocal
    c["last_factorial"] = k - 1
    c["known"] = [(n, angle) + sin_cos_of(angle) for n, angle in known_angles()]
    return c


def factorial(n):
    out = 1
    for i in range(2, n + 1):
        out *= i
    return out


def nearest_approach():
    """The smallest |a - n pi/2| over doubles 2^-27 <= |a| <= 64 and integers n != 0 (for n = 0
    it is |a| itself), with the n and the double where it is met."""
    best = None
    n = 1
    while Fraction(n * PI, 2 * ONE) <= ANGLE_LIMIT + 1:
        target = Fraction(n * PI, 2 * ONE)
        if target > ANGLE_LIMIT:
            break
        near = float(target)
        for candidate in (math.nextafter(near, 0), near, math.nextafter(near, 100)):
            distance = abs(Fraction(candidate) - target)
            if best is None or distance < best[0]:
                best = (distance, n, candidate)
        n += 1
    return best


def sin_cos_of(d):
    """The sine and cosine of the double d (|d| <= ANGLE_LIMIT), each rounded to the nearest
    double: d reduced by the nearest multiple n of pi/2 in fixed point, then the series."""
    n = round(Fraction(d) / Fraction(PI, 2 * ONE))
    s, c = sin_cos_fixed(exact(d) - n * PI // 2)
    s, c = [(s, c), (c, -s), (-s, -c), (-c, s)][n % 4]
    return to_double(s), to_double(c)


def known_angles():
    """The angles that to_unit_vector forms at the multiples of 90 degrees, as (n, angle) for
    each count n of quarter turns, in increasing order: (v * 0.000001) * r for the multiples v
    of 90000000 within 32 bits, and the wrapped ((v * 0.000001) - 360) * r of each of them,
    which every east limit below v wraps. Both give the same double for each n (v * 0.000001
    is an exact multiple of 90 there), which this checks."""
    by_quarters = {}
    limit = (1 << 31) // QUARTER_TURN
    for m in range(-limit, limit + 1):
        degrees = m * QUARTER_TURN * MICRO_DEGREE
        for angle, n in (
            (degrees * RADIANS_PER_DEGREE, m),
            ((degrees - FULL_TURN) * RADIANS_PER_DEGREE, m - 4),
        ):
            assert by_quarters.setdefault(n, angle) == angle, (n, angle)
    quarters = sorted(by_quarters)
    assert quarters == list(range(quarters[0], quarters[-1] + 1))
    return [(n, by_quarters[n]) for n in quarters]


def log2(f):
    return math.log2(float(f)) if f > 0 else float("-inf")


def header(c):
    out = []
    w = out.append
    w("// Generated by support/sin_cos_tables.py from the mathematics (Machin's formula for pi,")
    w("// Taylor series in fixed point): do not edit. The constants of geometry/sin_cos.h, whose")
    w("// proofs say what each must satisfy; tests/tools/test_sin_cos_tables.py holds this file")
    w("// to the script's output.")
    w("#pragma once")
    w("")
    w('#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE')
    w("")
    w("#include <cstdint>")
    w("")
    w("// clang-format off")
    w("LURVO_BEGIN_NAMESPACE")
    w("namespace detail {")
    w("")
    w("// The table path's step, pi/128: its inverse rounded to double, and the step as")
    w("// step_1 + step_2 + step_3, the first two of 41 significant bits.")
    w(f"inline constexpr double inverse_step = {hexd(c['inverse_step'])};")
    for name in ("step_1", "step_2", "step_3"):
        w(f"inline constexpr double {name} = {hexd(c[name])};")
    w("")
    w("// sin(j pi/128) = sin_high[j] + sin_low[j] and cos(j pi/128) = cos_high[j] + cos_low[j],")
    w("// each within 2^-80, for j = 0..63: the high parts multiples of 2^-26, the low parts")
    w("// doubles below 2^-27 in magnitude.")
    for index, name in enumerate(("sin_high", "sin_low", "cos_high", "cos_low")):
        w(f"alignas(64) inline constexpr double {name}[{TABLE_SIZE}] = {{")
        row = []
        for entry in c["table"]:
            row.append(hexd(entry[index]))
        for i in range(0, len(row), 3):
            w("    " + ", ".join(row[i : i + 3]) + ",")
        w("};")
    w("")
    w("// 1/k! rounded to double, signed as in the series: sin r - r = r^3 (s_3 + z (s_5 + ...)),")
    w("// cos r - 1 + r^2/2 = z^2 (c_4 + z (c_6 + z c_8)), z = r^2.")
    for i, v in enumerate(c["sin_coefficients"]):
        w(f"inline constexpr double series_sin_{2 * i + 3} = {hexd(v)};")
    for i, v in enumerate(c["cos_coefficients"]):
        w(f"inline constexpr double series_cos_{2 * i + 4} = {hexd(v)};")
    w("")
    w("// The exact path's constants as 32-bit limbs, most significant first: 2/pi to 288 bits")
    w("// after the point (truncated), and, with an integer limb first and 192 bits after the")
    w("// point (truncated), pi/2 and 1/k! for k = 2 .. " f"{c['last_factorial']}.")

    def limb_list(values):
        return ", ".join(f"0x{v:08x}" for v in values)

    w(f"inline constexpr std::uint32_t exact_two_over_pi[{TWO_OVER_PI_LIMBS}] = {{")
    w("    " + limb_list(c["two_over_pi"][:5]) + ",")
    w("    " + limb_list(c["two_over_pi"][5:]) + "};")
    n = EXACT_FRACTION_LIMBS + 1
    w(f"inline constexpr std::uint32_t exact_half_pi[{n}] = {{")
    w("    " + limb_list(c["half_pi"][:4]) + ",")
    w("    " + limb_list(c["half_pi"][4:]) + "};")
    w(f"inline constexpr int exact_last_factorial = {c['last_factorial']};")
    w(f"inline constexpr std::uint32_t exact_reciprocal_factorials[][{n}] = {{")
    for entry in c["reciprocal_factorials"]:
        w("    {" + limb_list(entry) + "},")
    w("};")
    w("")
    known = c["known"]
    w("")
    w("// The angles that to_unit_vector forms at the multiples of 90 degrees, which the")
    w("// table path refuses (one of their sine and cosine is tiny): known_angles[i] is the")
    w("// one nearest n pi/2 for n = known_first_quarter + i, the same double from any multiple")
    w("// of 90000000 and under any east limit; known_sines[i] and known_cosines[i] are its")
    w("// sine and cosine, correctly rounded.")
    w(f"inline constexpr int known_first_quarter = {known[0][0]};")
    for index, name in ((1, "known_angles"), (2, "known_sines"), (3, "known_cosines")):
        w(f"inline constexpr double {name}[{len(known)}] = {{")
        row = [hexd(entry[index]) for entry in known]
        for i in range(0, len(row), 3):
            w("    " + ", ".join(row[i : i + 3]) + ",")
        w("};")
    w("")
    w("}  // namespace detail")
    w("LURVO_END_NAMESPACE")
    w("// clang-format on")
    return "\n".join(out) + "\n"


def facts(c):
    lines = []
    w = lines.append
    step = Fraction(PI, ONE * STEP_DIVISIONS)
    w(f"step pi/128 = {float(step)!r}")
    w(f"inverse_step relative error = 2^{log2(abs(Fraction(c['inverse_step']) * step - 1)):.2f}")
    k_max = int(ANGLE_LIMIT / step + Fraction(1, 2)) + 1
    w(f"largest |k| for |a| <= {ANGLE_LIMIT}: {k_max} (below 2^{log2(k_max):.2f})")
    for name in ("step_1", "step_2", "step_3"):
        w(
            f"{name} = {c[name].hex()} ({significant_bits(c[name])} significant bits, "
            f"2^{log2(abs(Fraction(c[name]))):.2f})"
        )
    w(f"|step - step_1 - step_2 - step_3| = 2^{log2(abs(Fraction(c['step_remainder'], ONE))):.2f}")
    w(f"step_1 - step relative = 2^{log2(abs(Fraction(c['step_1']) / step - 1)):.2f}")
    worst_low = max(max(abs(Fraction(e[4], ONE)), abs(Fraction(e[5], ONE))) for e in c["table"])
    w(f"table: largest |value - high - low| = 2^{log2(worst_low):.2f}")
    biggest_low = max(max(abs(e[1]), abs(e[3])) for e in c["table"])
    w(f"table: largest |low| = 2^{log2(biggest_low):.2f}")
    w(f"table: sin_high[1] = {c['table'][1][0]!r}, cos_high[63] = {c['table'][63][2]!r}")
    bits = max(max(significant_bits(e[0]), significant_bits(e[2])) for e in c["table"])
    w(f"table: high parts have at most {bits} significant bits")
    r_max = step / 2
    w(f"|r| <= step/2 = {float(r_max)!r} = 2^{log2(r_max):.3f}")
    for i, v in enumerate(c["sin_coefficients"]):
        k = 2 * i + 3
        err = abs(Fraction(v) - Fraction((-1) ** (i + 1), factorial(k)))
        w(f"s_{k} relative rounding = 2^{log2(err * factorial(k)):.2f}")
    w(f"sine series truncation at r^11: 2^{log2(r_max**11 / factorial(11)):.2f}")
    w(f"cosine series truncation at r^10: 2^{log2(r_max**10 / factorial(10)):.2f}")
    w(f"r^3/6 at the largest r: 2^{log2(r_max**3 / 6):.2f}")
    w(f"r^2/2 at the largest r: 2^{log2(r_max**2 / 2):.2f}")
    w(f"r^4/24 at the largest r: 2^{log2(r_max**4 / 24):.2f}")
    distance, n, at = nearest_approach()
    w(
        f"nearest approach of a double with |a| <= {ANGLE_LIMIT} to n pi/2 (n != 0): "
        f"2^{log2(distance):.2f} at n = {n}, a = {at.hex()}"
    )
    w(f"exact path: 1/k! up to k = {c['last_factorial']}")
    lowest = -(1 << 31)
    wrapped = ((lowest + 1) * MICRO_DEGREE - FULL_TURN) * RADIANS_PER_DEGREE
    w(
        f"largest angle of to_unit_vector: {abs(wrapped)!r} (wrapped, of {lowest + 1}); "
        f"unwrapped {abs(lowest * MICRO_DEGREE * RADIANS_PER_DEGREE)!r} (of {lowest})"
    )
    known = c["known"]
    largest = max(abs(angle) for _, angle, _, _ in known)
    w(
        f"known angles: {len(known)}, n = {known[0][0]} to {known[-1][0]}, "
        f"the largest {largest!r} radians"
    )
    return "\n".join(lines) + "\n"


def main():
    c = constants()
    if "--facts" in sys.argv[1:]:
        sys.stdout.write(facts(c))
    else:
        sys.stdout.write(header(c))


if __name__ == "__main__":
    main()
