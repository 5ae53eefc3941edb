"""Nothing that lurvo ships computes a sine or cosine of the platform's: no undefined or
imported sin, cos or sincos (nor their float, long double or internal variants), no such
function linked in, and no x87 fsin, fcos or fsincos instruction. The sines and cosines are the
library's own, correctly rounded (src/geometry/sin_cos.h); a C library's would differ from
machine to machine. Read with nm and objdump from the files named in LURVO_SHIPPED_FILES
(separated by the path separator): programs, static and shared libraries, the Python extension.
LURVO_NM and LURVO_OBJDUMP name the tools (a cross build's own, say); by default nm, and
objdump, or x86_64-w64-mingw32-objdump for PE files (lurvo.exe, the DLL).

    LURVO_SHIPPED_FILES=build/lurvo:build/liblurvo.a python3 -m unittest test_no_platform_trigonometry
"""

import os
import re
import shutil
import subprocess
import unittest

# sin, cos, sincos; with f, l or a _Float suffix; with glibc's leading underscores and the
# suffixes of its internal builds (__sin_fma, __cos_avx2, ...); with a symbol version.
TRIGONOMETRY = re.compile(
    r"^_{0,2}(sin|cos|sincos)(f|l|f\d+x?)?(_(fma4?|avx2?|sse2|finite))?(@\S*)?$"
)
X87_TRIGONOMETRY = re.compile(r"^(fsin|fcos|fsincos)\b")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")


def is_trigonometry(symbol):
    return TRIGONOMETRY.match(symbol) is not None


def is_x87_trigonometry(instruction):
    return X87_TRIGONOMETRY.match(instruction) is not None


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def is_pe(path):
    with open(path, "rb") as handle:
        return handle.read(2) == b"MZ"


def imports_of(listing):
    """The imported names of a PE file's `objdump -p` listing: under each "DLL Name:", lines of
    its address, hint and name."""
    return re.findall(r"^\s+[0-9a-f]+\s+\d+\s+([A-Za-z_]\w*)\s*$", listing, re.M)


def symbols_needed(path):
    """Undefined symbols: of the dynamic table for executables and shared objects, of every
    object for a static archive; for a PE file, its imports."""
    if is_pe(path):
        return imports_of(run(objdump_for(path), "-p", path))
    nm = os.environ.get("LURVO_NM", "nm")
    if path.endswith(".a"):
        listing = run(nm, "-u", path)
    else:
        listing = run(nm, "-D", "-u", path)
    return [line.split()[-1] for line in listing.splitlines() if line.strip() and ":" not in line]


def objdump_for(path):
    default = "x86_64-w64-mingw32-objdump" if is_pe(path) else "objdump"
    return os.environ.get("LURVO_OBJDUMP", default)


def functions_and_instructions(path):
    listing = run(objdump_for(path), "-d", "--no-show-raw-insn", path)
    functions, instructions = [], []
    for line in listing.splitlines():
        match = FUNCTION.match(line)
        if match:
            functions.append(match.group(1))
        elif "\t" in line:
            instruction = line.split("\t", 1)[1].strip()
            if instruction:
                instructions.append(instruction)
    return functions, instructions


class Patterns(unittest.TestCase):
    """What the scans look for, on names and instructions as nm and objdump spell them."""

    def test_names(self):
        for name, found in [
            ("sin", True),
            ("cos@GLIBC_2.2.5", True),
            ("sincos", True),
            ("sincosf", True),
            ("cosl", True),
            ("__sin_fma", True),
            ("__cos_avx2", True),
            ("__sincos", True),
            ("sinf64x", True),
            ("sinh", False),
            ("cosh", False),
            ("asin", False),
            ("acos", False),
            ("_ZN5lurvo7sin_cosEd", False),
            ("sin_cos", False),
            ("__cosine", False),
        ]:
            with self.subTest(name=name):
                self.assertEqual(is_trigonometry(name), found)

    def test_imports(self):
        listing = (
            "\tDLL Name: msvcrt.dll\n\tvma:  Hint/Ord Member-Name Bound-To\n\t76848\t   64  sin\n"
        )
        listing += "\t7685e\t   67  ___mb_cur_max_func\n"
        self.assertEqual(imports_of(listing), ["sin", "___mb_cur_max_func"])

    def test_instructions(self):
        for instruction, found in [
            ("fsin", True),
            ("fcos", True),
            ("fsincos", True),
            ("fsqrt", False),
            ("vfmadd231pd %zmm1,%zmm2,%zmm3", False),
        ]:
            with self.subTest(instruction=instruction):
                self.assertEqual(is_x87_trigonometry(instruction), found)


class ShippedFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        files = [f for f in os.environ.get("LURVO_SHIPPED_FILES", "").split(os.pathsep) if f]
        tools = [os.environ.get("LURVO_NM", "nm"), os.environ.get("LURVO_OBJDUMP", "objdump")]
        if not files or any(shutil.which(tool) is None for tool in tools):
            raise unittest.SkipTest(f"needs LURVO_SHIPPED_FILES, {' and '.join(tools)}")
        cls.files = files

    def test_no_platform_sine_or_cosine_is_needed(self):
        for path in self.files:
            with self.subTest(path=path):
                needed = symbols_needed(path)
                self.assertTrue(needed, "no undefined symbol or import read: the scan is broken")
                self.assertEqual([s for s in needed if is_trigonometry(s)], [])

    def test_none_is_linked_in_and_no_x87_instruction_computes_one(self):
        for path in self.files:
            with self.subTest(path=path):
                functions, instructions = functions_and_instructions(path)
                self.assertTrue(instructions, "no instruction read: the scan is broken")
                self.assertEqual([f for f in functions if is_trigonometry(f.split("@")[0])], [])
                self.assertEqual([i for i in instructions if is_x87_trigonometry(i)], [])


if __name__ == "__main__":
    unittest.main()
