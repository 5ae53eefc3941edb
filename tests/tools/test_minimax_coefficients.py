"""The block path's sine and cosine coefficients (src/block_path/approximate_sin_cos.h) are the
ones that support/minimax_sin_cos.py computes, and their errors on its grid stay within what the
kernel's error proof assumes: 0.1 u for the sine polynomial and 0.8 u for the cosine polynomial."""

import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "support", "minimax_sin_cos.py")
KERNEL = os.path.join(ROOT, "src", "block_path", "approximate_sin_cos.h")


class MinimaxCoefficients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.output = subprocess.run(
            [sys.executable, SCRIPT], check=True, capture_output=True, text=True
        ).stdout
        with open(KERNEL, encoding="utf-8") as handle:
            cls.kernel = handle.read()

    def test_kernel_holds_the_computed_coefficients(self):
        computed = {
            f"{function}_{power}": float.fromhex(value)
            for function, power, value in re.findall(
                r"^(sin|cos) r\^(\d+): (\S+)$", self.output, re.M
            )
        }
        self.assertEqual(len(computed), 11)
        in_kernel = {
            name: float.fromhex(value)
            for name, value in re.findall(
                r"inline constexpr double ((?:sin|cos)_\d+) = (-?0x[0-9a-f.]+p[-+]?\d+);",
                self.kernel,
            )
        }
        self.assertEqual(in_kernel.pop("cos_2"), -0.5)
        self.assertEqual(in_kernel, computed)

    def test_errors_stay_within_the_proof(self):
        match = re.search(r"sine \S+ \(([\d.]+) u\), cosine \S+ \(([\d.]+) u\)", self.output)
        self.assertIsNotNone(match)
        self.assertLess(float(match.group(1)), 0.1)
        self.assertLess(float(match.group(2)), 0.8)


if __name__ == "__main__":
    unittest.main()
