"""support/machine.py, which names the machine of the speed documents' figures: the processor
as /proc/cpuinfo gives its first one, with the widest vector extensions it has."""

import os
import runpy
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
machine = runpy.run_path(os.path.join(ROOT, "support", "machine.py"))

CPUINFO = """processor\t: 0
vendor_id\t: AuthenticAMD
cpu family\t: 26
model name\t: AMD EPYC
cpu MHz\t\t: 2600.004
flags\t\t: fpu sse2 fma avx2 avx512f avx512dq

processor\t: 1
model name\t: Another
flags\t\t: fpu
"""


class Processor(unittest.TestCase):
    def test_the_first_processor_with_its_vector_extensions(self):
        self.assertEqual(
            machine["processor"](CPUINFO), "AMD EPYC (family 26, 2600 MHz, AVX-512, AVX2, FMA)"
        )

    def test_a_processor_without_avx2_says_so(self):
        text = CPUINFO.replace(" fma avx2 avx512f avx512dq", "").replace("cpu MHz", "bogomips")
        self.assertEqual(machine["processor"](text), "AMD EPYC (family 26, no AVX2)")

    def test_the_whole_line_names_cores_compiler_and_system(self):
        line = machine["describe"]("no-such-compiler")
        self.assertIn(f", {os.cpu_count()} logical cores, ", line)
        self.assertIn("; no-such-compiler: not found; ", line)


if __name__ == "__main__":
    unittest.main()
