"""The machine code of lurvo's vector kernels is what their proofs and the processors they are
chosen for allow: the AVX2 and AVX-512 builds of the block path and of the correctly rounded
sine and cosine multiply and add in fused instructions (their proofs cover them), never through
a call of the library's fma, which would be a slow software fallback; the baseline builds use
no fused and no AVX instruction at all, so that they run on every x86-64 processor. Read from
the built executable with objdump."""

import os
import re
import shutil
import subprocess
import unittest

FUSED_KERNELS = [
    "trigonometry_pass",
    "codes_pass",
    "unit_vectors_loop",
    "unit_vector_rows_loop",
]
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
# A part of a function that the compiler placed apart as rarely run (GCC's hot and cold
# partitioning, here the exact path's calls): its instructions are the function's own.
COLD_PART = re.compile(r" \[clone \.cold(\.[0-9]+)?\]$")


def functions_of(executable, objdump="objdump"):
    """Maps each function's demangled name to its instructions, as `objdump` lists them."""
    listing = subprocess.run(
        [objdump, "-d", "-C", "--no-show-raw-insn", executable],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    functions = {}
    current = None
    for line in listing.splitlines():
        match = FUNCTION.match(line)
        if match:
            current = functions.setdefault(COLD_PART.sub("", match.group(1)), [])
        elif current is not None and "\t" in line:
            instruction = line.split("\t", 1)[1].strip()
            if instruction:
                current.append(instruction)
    return functions


def builds_of(functions, instruction_set):
    suffix = f">::{instruction_set}("
    return {
        name: code for name, code in functions.items() if "KernelBuilds<" in name and suffix in name
    }


def is_fused(instruction):
    return re.match(r"vf(n?)m(add|sub)", instruction) is not None


class VectorBuilds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        executable = os.environ.get("LURVO_EXECUTABLE")
        if not executable or shutil.which("objdump") is None:
            raise unittest.SkipTest("needs LURVO_EXECUTABLE and objdump")
        cls.functions = functions_of(executable)
        if not builds_of(cls.functions, "avx2"):
            raise unittest.SkipTest("built without vector variants")

    def test_wide_builds_of_the_block_path_fuse(self):
        for instruction_set in ["avx2", "avx512"]:
            builds = builds_of(self.functions, instruction_set)
            for kernel in FUSED_KERNELS:
                with self.subTest(instruction_set=instruction_set, kernel=kernel):
                    code = [c for name, c in builds.items() if re.search(rf"{kernel}<true\b", name)]
                    self.assertEqual(len(code), 1)
                    self.assertTrue(any(is_fused(i) for i in code[0]))

    def test_baseline_builds_use_no_avx_instruction(self):
        builds = builds_of(self.functions, "baseline")
        self.assertTrue(builds)
        for name, code in builds.items():
            with self.subTest(name=name[:120]):
                self.assertEqual([i for i in code if i.startswith("v")], [])

    def test_nothing_calls_the_library_fma(self):
        calls = [
            name
            for name, code in self.functions.items()
            for i in code
            if re.match(r"(call|jmp)\w*\s+[0-9a-f]+ <fma(@plt)?>", i)
        ]
        self.assertEqual(calls, [])


if __name__ == "__main__":
    unittest.main()
