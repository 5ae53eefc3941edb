"""The constants of the correctly rounded sine and cosine (src/geometry/sin_cos_tables.h) are
what support/sin_cos_tables.py derives from the mathematics, and the facts that the error proofs
in src/geometry/table_sin_cos.h and exact_sin_cos.cpp quote hold for them."""

import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "support", "sin_cos_tables.py")
HEADER = os.path.join(ROOT, "src", "geometry", "sin_cos_tables.h")


def script(*arguments):
    return subprocess.run(
        [sys.executable, SCRIPT, *arguments], check=True, capture_output=True, text=True
    ).stdout


class SinCosTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.facts = script("--facts")

    def fact(self, pattern):
        match = re.search(pattern, self.facts, re.M)
        self.assertIsNotNone(match, pattern)
        return match

    def test_the_committed_header_is_the_scripts_output(self):
        with open(HEADER, encoding="utf-8") as handle:
            self.assertEqual(handle.read(), script())

    def test_the_facts_the_proofs_rest_on(self):
        # The reduction: |k| < 2^12, so 41-bit step parts give exact products k * step_i.
        self.assertLess(float(self.fact(r"below 2\^([\d.]+)\)").group(1)), 12)
        for part in ("step_1", "step_2"):
            bits = int(self.fact(rf"^{part} = \S+ \((\d+) significant bits").group(1))
            self.assertLessEqual(bits, 41)
        # The table: within 2^-81 of sin and cos, high parts of at most 26 bits, low parts
        # below 2^-27, and sin(h) as rounded larger than the largest |r|.
        self.assertLessEqual(
            float(self.fact(r"largest \|value - high - low\| = 2\^(\S+)").group(1)), -81
        )
        self.assertLessEqual(int(self.fact(r"at most (\d+) significant bits").group(1)), 26)
        self.assertLessEqual(float(self.fact(r"largest \|low\| = 2\^(\S+)").group(1)), -27)
        first = float(self.fact(r"sin_high\[1\] = (\S+),").group(1))
        largest_r = float(self.fact(r"\|r\| <= step/2 = (\S+) =").group(1))
        self.assertGreater(first, largest_r + 2**-43)
        # The exact path: no double of at most 64 lies within 2^-62 of a nonzero multiple of
        # pi/2, so its sines are at least 2^-62.
        self.assertGreater(float(self.fact(r"to n pi/2 \(n != 0\): 2\^(\S+) at").group(1)), -62)


if __name__ == "__main__":
    unittest.main()
