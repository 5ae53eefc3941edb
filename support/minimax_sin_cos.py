#!/usr/bin/env python3
"""Minimax coefficients of the block path's approximate sine and cosine
(src/block_path/approximate_sin_cos.h).

On |r| <= R, with z = r * r:
  sin r ~ r + r z (s1 + s2 z + ... + s6 z^5)          (odd terms up to r^13)
  cos r ~ 1 - z / 2 + z^2 (c1 + c2 z + ... + c5 z^4)  (even terms up to r^12)
the coefficients chosen by a Remez exchange to minimise the largest absolute error, in
50-digit decimal arithmetic, then rounded to double. It prints the coefficients as C++ hex
floats and, for the rounded coefficients evaluated exactly, the largest absolute error found on
a grid of 20001 points of [0, R] (both functions are even or odd, so [0, R] covers [-R, R]).

  support/minimax_sin_cos.py [R]     default R = 0.786 (pi/4 plus the reduction's slack)

Standard library only.
"""

import decimal
import sys
from decimal import Decimal as D

decimal.getcontext().prec = 50


def sin_d(x):
    term, total, k = x, x, 1
    while abs(term) > D(10) ** -48:
        term = -term * x * x / ((2 * k) * (2 * k + 1))
        total += term
        k += 1
    return total


def cos_d(x):
    term, total, k = D(1), D(1), 1
    while abs(term) > D(10) ** -48:
        term = -term * x * x / ((2 * k - 1) * (2 * k))
        total += term
        k += 1
    return total


def solve(matrix, rhs):
    """Gaussian elimination with partial pivoting, in Decimal."""
    n = len(rhs)
    a = [row[:] + [rhs[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(col + 1, n):
            f = a[r][col] / a[col][col]
            for c in range(col, n + 1):
                a[r][c] -= f * a[col][c]
    x = [D(0)] * n
    for r in range(n - 1, -1, -1):
        x[r] = (a[r][n] - sum(a[r][c] * x[c] for c in range(r + 1, n))) / a[r][r]
    return x


def remez(target, basis, radius, iterations=12):
    """Coefficients of sum(c_k basis_k(r)) minimising max |target(r) - sum| on [0, radius]."""
    n = len(basis)
    # Chebyshev-like start: n + 1 points in (0, radius].
    points = [radius * D(k + 1) / D(n + 1) for k in range(n + 1)]
    grid = [radius * D(k) / D(4000) for k in range(1, 4001)]
    coefficients = None
    for _ in range(iterations):
        rows = [[b(r) for b in basis] + [D((-1) ** i)] for i, r in enumerate(points)]
        solution = solve([row for row in rows], [target(r) for r in points])
        coefficients = solution[:n]

        def error(r):
            return target(r) - sum(c * b(r) for c, b in zip(coefficients, basis))

        values = [error(r) for r in grid]
        # Extrema: one per run of equal sign, the largest magnitude of each run.
        extrema = []
        start = 0
        for k in range(1, len(grid) + 1):
            if k == len(grid) or (values[k] > 0) != (values[start] > 0):
                best = max(range(start, k), key=lambda j: abs(values[j]))
                extrema.append(best)
                start = k
        extrema = sorted(extrema, key=lambda j: -abs(values[j]))[: n + 1]
        points = [grid[j] for j in sorted(extrema)]
    return coefficients


def to_double(x):
    return float(x)


def hex_double(x):
    return float(x).hex()


def main():
    radius = D(sys.argv[1]) if len(sys.argv) > 1 else D("0.786")

    # sin r - r = r^3 (s1 + s2 z + ...): basis r^3, r^5, ..., r^13.
    sin_basis = [lambda r, k=k: r ** (2 * k + 3) for k in range(6)]
    sin_coefficients = remez(lambda r: sin_d(r) - r, sin_basis, radius)
    # cos r - 1 + z/2 = z^2 (c1 + c2 z + ...): basis r^4, ..., r^12.
    cos_basis = [lambda r, k=k: r ** (2 * k + 4) for k in range(5)]
    cos_coefficients = remez(lambda r: cos_d(r) - 1 + r * r / 2, cos_basis, radius)

    sin_rounded = [D(to_double(c)) for c in sin_coefficients]
    cos_rounded = [D(to_double(c)) for c in cos_coefficients]
    grid = [radius * D(k) / D(20000) for k in range(20001)]
    sin_error = max(
        abs(sin_d(r) - r - sum(c * b(r) for c, b in zip(sin_rounded, sin_basis))) for r in grid
    )
    cos_error = max(
        abs(cos_d(r) - 1 + r * r / 2 - sum(c * b(r) for c, b in zip(cos_rounded, cos_basis)))
        for r in grid
    )
    u = D(2) ** -53
    for k, c in enumerate(sin_rounded):
        print(f"sin r^{2 * k + 3}: {hex_double(c)}")
    for k, c in enumerate(cos_rounded):
        print(f"cos r^{2 * k + 4}: {hex_double(c)}")
    print(
        f"largest error on the grid, rounded coefficients: sine {float(sin_error):.3e} "
        f"({float(sin_error / u):.4f} u), cosine {float(cos_error):.3e} "
        f"({float(cos_error / u):.4f} u), u = 2^-53"
    )


if __name__ == "__main__":
    main()
