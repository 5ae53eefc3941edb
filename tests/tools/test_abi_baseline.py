"""support/abi_baseline.py tells an incompatible change of a shared library from a compatible
one as abidiff reports them: on small libraries compiled here, each a version 2 of one version
1 whose baseline abidw records. Needs abidw and abidiff (Debian's abigail-tools), readelf and a
C++ compiler; skipped without them."""

import importlib.util
import io
import os
import shutil
import subprocess
import tempfile
import unittest
from contextlib import redirect_stdout
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
loader_spec = importlib.util.spec_from_file_location(
    "abi_baseline", ROOT / "support" / "abi_baseline.py"
)
abi_baseline = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(abi_baseline)

HEADER = """#pragma once
namespace demo {{
struct Record {{
    int id;
{members}}};
__attribute__((visibility("default"))) int {reader}(Record& record);
{declarations}}}
"""
SOURCE = """#include "demo.h"
namespace demo {{
int {reader}(Record& record) {{ return record.id; }}
{definitions}}}
"""
VERSION_1 = {"reader": "read_record", "members": "", "declarations": "", "definitions": ""}
FUNCTION = {
    "declarations": '__attribute__((visibility("default"))) int count_records();\n',
    "definitions": "int count_records() { return 1; }\n",
}


class AbiBaseline(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.compiler = os.environ.get("CXX") or shutil.which("c++")
        missing = [tool for tool in ("abidw", "abidiff", "readelf") if not shutil.which(tool)]
        if missing or not cls.compiler:
            raise unittest.SkipTest(f"needs abigail-tools, readelf and c++: {missing} missing")
        cls.temporary = tempfile.TemporaryDirectory(prefix="lurvo-abi-")
        cls.root = Path(cls.temporary.name)
        cls.version_1 = cls.library("version-1", 1, VERSION_1)
        cls.baselines = cls.root / "baselines"
        abi_baseline.write_baseline(
            cls.version_1, cls.baselines / "libdemo.so.1.abi", cls.version_1.parent
        )

    @classmethod
    def tearDownClass(cls):
        cls.temporary.cleanup()

    @classmethod
    def library(cls, name, soname_version, parts):
        directory = cls.root / name
        directory.mkdir()
        (directory / "demo.h").write_text(HEADER.format(**{**VERSION_1, **parts}))
        (directory / "demo.cpp").write_text(SOURCE.format(**{**VERSION_1, **parts}))
        library = directory / f"libdemo.so.{soname_version}"
        subprocess.run(
            [
                cls.compiler,
                "-g",
                "-O1",
                "-shared",
                "-fPIC",
                "-fvisibility=hidden",
                f"-Wl,-soname,libdemo.so.{soname_version}",
                "-o",
                str(library),
                str(directory / "demo.cpp"),
            ],
            check=True,
        )
        return library

    def verdict(self, library):
        baseline = self.baselines / "libdemo.so.1.abi"
        return abi_baseline.compare(baseline, library, library.parent)[0]

    def check(self, library):
        with redirect_stdout(io.StringIO()) as output:
            status = abi_baseline.check(library, self.baselines, library.parent)
        return status, output.getvalue()

    def test_the_same_interface_is_no_change(self):
        same = self.library("same", 1, {"definitions": "int unused_inside() { return 2; }\n"})
        self.assertEqual(self.verdict(same), "none")
        self.assertEqual(self.check(same)[0], 0)

    def test_an_added_function_is_compatible(self):
        added = self.library("added", 1, FUNCTION)
        self.assertEqual(self.verdict(added), "compatible")
        status, output = self.check(added)
        self.assertEqual(status, 0)
        self.assertIn("count_records", output)

    def test_a_removed_function_is_incompatible(self):
        renamed = self.library("renamed", 1, {"reader": "read_other_record"})
        self.assertEqual(self.verdict(renamed), "incompatible")
        status, output = self.check(renamed)
        self.assertEqual(status, 1)
        self.assertIn("read_record", output)

    def test_a_struct_grown_behind_a_reference_is_incompatible(self):
        # abidiff sets only its "change" bit for this one: the size of the type changes under
        # every caller that allocates it.
        grown = self.library("grown", 1, {"members": "    int added;\n"})
        self.assertEqual(self.verdict(grown), "incompatible")
        status, output = self.check(grown)
        self.assertEqual(status, 1)
        self.assertIn("type size changed", output)

    def test_a_new_soname_needs_a_baseline_of_its_own(self):
        raised = self.library("raised", 2, {"members": "    int added;\n"})
        status, output = self.check(raised)
        self.assertEqual(status, 1)
        self.assertIn("no ABI baseline for libdemo.so.2", output)
        abi_baseline.write_baseline(raised, self.baselines / "libdemo.so.2.abi", raised.parent)
        self.assertEqual(self.check(raised)[0], 0)


if __name__ == "__main__":
    unittest.main()
