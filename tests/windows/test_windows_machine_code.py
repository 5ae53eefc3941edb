"""The machine code of lurvo.exe: the AVX-512 and AVX2 builds of every vector kernel are there,
and nothing in the program needs more than the 16-byte alignment that the Windows ABI gives the
stack. GCC spills 32- and 64-byte registers to stack slots it takes for aligned, and cannot
realign the stack on Windows; an aligned move of a ymm or zmm register (vmovaps, vmovapd,
vmovdqa, vmovdqa32, vmovdqa64) would fault there, so the build has the assembler write each in
its unaligned form. Non-temporal moves have no unaligned form and must not occur at all.

Besides, everything that the ELF build's tests hold (tests/tools/test_vector_builds.py and
test_no_platform_trigonometry.py) holds for lurvo.exe too: fused instructions in the wide builds
of the block path and of the sine and cosine, no AVX instruction in the baseline builds, no call
of the library's fma, and no sine or cosine of the platform's (no import of sin, cos or sincos,
none linked in from the MinGW-w64 runtime, no x87 fsin, fcos or fsincos).

    LURVO_WINDOWS_EXECUTABLE=build-windows/lurvo.exe python3 -m unittest test_windows_machine_code

from tests/windows; LURVO_OBJDUMP names the objdump that reads PE files (by default
x86_64-w64-mingw32-objdump).
"""

import os
import re
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))

import test_no_platform_trigonometry as trigonometry  # noqa: E402
import test_vector_builds as elf  # noqa: E402

# Every kernel of the variant table (src/block_path/block_path.cpp).
KERNELS = elf.FUSED_KERNELS
# An aligned move between a ymm or zmm register and memory (AT&T syntax: "(...)"); between
# registers alignment does not matter.
ALIGNED_MOVE = re.compile(r"^vmov(aps|apd|dqa|dqa32|dqa64)\s(?=.*%[yz]mm)(?=.*\()")
NON_TEMPORAL = re.compile(r"^v?movnt")
# Each build of a kernel, the widest registers it uses, and the next wider ones, which it must
# not use: so the target attributes took effect, and no build runs only on wider processors.
BUILD_REGISTERS = [("avx512", "%zmm", None), ("avx2", "%ymm", "%zmm"), ("baseline", "%xmm", "%ymm")]


def is_aligned_wide_move(instruction):
    return ALIGNED_MOVE.match(instruction) is not None


def is_non_temporal(instruction):
    return NON_TEMPORAL.match(instruction) is not None


class InstructionClasses(unittest.TestCase):
    """What the scans below look for, on instructions as objdump spells them."""

    def test_cases(self):
        cases = [
            ("vmovaps %ymm0,0x20(%rsp)", True, False),
            ("vmovapd 0x40(%rsp),%zmm17", True, False),
            ("vmovdqa %ymm6,(%rsp)", True, False),
            ("vmovdqa32 %zmm1,0x40(%rsp)", True, False),
            ("vmovdqa64 0x80(%rsp),%zmm2", True, False),
            ("vmovaps %xmm6,0x10(%rsp)", False, False),  # 16 bytes: the stack's own alignment
            ("vmovups %ymm0,0x20(%rsp)", False, False),
            ("vmovdqu64 %zmm1,0x40(%rsp)", False, False),
            ("vmovapd %ymm1,%ymm2", False, False),
            ("vmovaps (%rcx,%rax,8),%ymm4", True, False),
            ("vmovntps %ymm2,(%rax)", False, True),
            ("vmovntdq %zmm0,(%rdi)", False, True),
            ("movntdq %xmm0,(%rdi)", False, True),
            ("movnti %eax,(%rdi)", False, True),
            ("vmovntdqa (%rsi),%ymm3", False, True),
            ("vfmadd231pd %ymm1,%ymm2,%ymm3", False, False),
        ]
        for instruction, aligned, non_temporal in cases:
            with self.subTest(instruction=instruction):
                self.assertEqual(is_aligned_wide_move(instruction), aligned)
                self.assertEqual(is_non_temporal(instruction), non_temporal)


def windows_executable():
    """LURVO_WINDOWS_EXECUTABLE and the objdump that reads it; the test is skipped without
    either."""
    executable = os.environ.get("LURVO_WINDOWS_EXECUTABLE")
    objdump = os.environ.get("LURVO_OBJDUMP", "x86_64-w64-mingw32-objdump")
    if not executable or shutil.which(objdump) is None:
        raise unittest.SkipTest(f"needs LURVO_WINDOWS_EXECUTABLE and {objdump}")
    return executable, objdump


class WindowsVectorBuilds(elf.VectorBuilds):
    @classmethod
    def setUpClass(cls):
        executable, objdump = windows_executable()
        cls.functions = elf.functions_of(executable, objdump)

    def test_every_kernel_is_built_for_every_instruction_set(self):
        for instruction_set, uses, avoids in BUILD_REGISTERS:
            builds = elf.builds_of(self.functions, instruction_set)
            for kernel in KERNELS:
                with self.subTest(instruction_set=instruction_set, kernel=kernel):
                    code = [
                        c for name, c in builds.items() if re.search(rf"::{kernel}<false\b", name)
                    ]
                    self.assertEqual(len(code), 1)
                    self.assertTrue(any(uses in i for i in code[0]))
                    if avoids:
                        self.assertFalse(any(avoids in i for i in code[0]))

    def test_no_aligned_move_of_a_wide_register(self):
        found = [
            f"{name[:80]}: {i}"
            for name, code in self.functions.items()
            for i in code
            if is_aligned_wide_move(i)
        ]
        self.assertEqual(found, [])

    def test_no_non_temporal_move(self):
        found = [
            f"{name[:80]}: {i}"
            for name, code in self.functions.items()
            for i in code
            if is_non_temporal(i)
        ]
        self.assertEqual(found, [])


class WindowsTrigonometry(trigonometry.ShippedFiles):
    @classmethod
    def setUpClass(cls):
        cls.files = [windows_executable()[0]]


if __name__ == "__main__":
    unittest.main()
