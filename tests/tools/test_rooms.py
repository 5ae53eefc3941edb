"""support/check_rooms.py: the tree keeps the order of its rooms and faces, and the check finds,
on a small planted tree, each kind of fault it is there for, with its exact line."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "support" / "check_rooms.py"


def check(*arguments):
    return subprocess.run(
        [sys.executable, str(SCRIPT), *arguments], capture_output=True, text=True, check=False
    )


# A tree that keeps every rule: rooms that include the rooms below them and their public headers,
# a program that includes a public header by <...>, faces that include public headers, their own
# files and a seam. src/geometry/angles.h, which src/geometry/unit_vector.cpp includes, does not
# include lurvo/unit_vector.h: that public header and the source of its stem are one component.
# src/block_path/point_codes.cpp hides upward includes in a comment after a
# digit separator, after a string holding //, after a character literal holding ", and in a raw
# string: read as code, any of them would be a fault.
CLEAN_TREE = {
    "include/lurvo/export.h": "#pragma once\n",
    "include/lurvo/unit_vector.h": '#include "lurvo/export.h"\n',
    "include/lurvo/conversion.h": '#include "lurvo/export.h"\n#include "lurvo/unit_vector.h"\n',
    "src/compiler/compiler.h": "#pragma once\n#include <cstdint>\n",
    "src/geometry/angles.h": '#include "compiler/compiler.h"\n',
    "src/geometry/unit_vector.cpp": '#include "lurvo/unit_vector.h"\n#include "geometry/angles.h"\n',
    "src/block_path/point_codes.h": '#include "geometry/angles.h"\n',
    "src/block_path/point_codes.cpp": r"""#include "block_path/point_codes.h"
int many = 1'000; /* a comment
#include "lurvo/conversion.h"
*/
const char* link = "http://example.org/"; /* a comment
#include "lurvo/conversion.h"
*/
char quote = '"'; /* a comment
#include "lurvo/conversion.h"
*/
const char* text = R"text(
#include "lurvo/conversion.h"
)text";
""",
    "src/conversion/conversion.cpp": '#include "lurvo/conversion.h"\n'
    '#include "block_path/point_codes.h"\n',
    "src/c_interface/handles.h": "#include <cstddef>\n",
    "src/app/main.cpp": "#include <lurvo/conversion.h>\n",
    "python/module.cpp": '#include <vector>\n#include "lurvo/conversion.h"\n',
    "fuzz/fuzz_check.h": "#include <cstdio>\n",
    "fuzz/fuzz_number.cpp": '#include "fuzz_check.h"\n#include "format_reference.h"\n',
    "tests/support/format_reference.h": "#include <string>\n",
    "bench/timing.cpp": "#include <lurvo/unit_vector.h>\n",
}

# Each fault planted in the clean tree (files added or replaced), and the lines the check prints.
FAULTS = {
    "an upward include through a public header, to the room just above": (
        {
            "src/shoreline/reader.cpp": '#include "lurvo/export.h"\n  #  include "lurvo/unit_vector.h"\n'
        },
        [
            'src/shoreline/reader.cpp:2: the room shoreline/ includes "lurvo/unit_vector.h" of '
            "geometry/, a room above it"
        ],
    ),
    "a <...> include of a header of the tree": (
        {"src/geometry/reach.h": "#include <vector>\n#include <c_interface/handles.h>\n"},
        [
            "src/geometry/reach.h:2: the room geometry/ includes <c_interface/handles.h> of "
            "c_interface/, a room above it"
        ],
    ),
    "faces that include private headers and a test's file": (
        {
            "python/module.cpp": '#include "lurvo/conversion.h"\n#include "geometry/angles.h"\n',
            "bench/timing.cpp": "#include <lurvo/unit_vector.h>\n#include <compiler/compiler.h>\n"
            '#include "format_reference.h"\n',
        },
        [
            "bench/timing.cpp:2: the face bench/ includes <compiler/compiler.h>, private to "
            "compiler/ and no seam of bench/",
            'bench/timing.cpp:3: the face bench/ includes "format_reference.h" '
            "(tests/support/format_reference.h), no public header and no seam of bench/",
            'python/module.cpp:2: the face python/ includes "geometry/angles.h", private to '
            "geometry/ and no seam of python/",
        ],
    ),
    "a cycle of rooms": (
        {"src/compiler/late.h": '#include "block_path/point_codes.h"\n'},
        [
            'src/compiler/late.h:1: the room compiler/ includes "block_path/point_codes.h" of '
            "block_path/, a room above it",
            "a cycle of rooms: compiler/ -> block_path/ -> geometry/ -> compiler/ "
            "(src/compiler/late.h:1, src/block_path/point_codes.h:1, include/lurvo/unit_vector.h:1)",
        ],
    ),
    "a cycle of components": (
        {
            "src/geometry/sin_cos.h": "#pragma once\n",
            "src/geometry/correct_sin_cos.h": '#include "compiler/compiler.h"\n'
            '#include "geometry/sin_cos.h"\n',
            "src/geometry/sin_cos.cpp": '#include "geometry/sin_cos.h"\n'
            '#include "geometry/correct_sin_cos.h"\n',
        },
        [
            "a cycle of components: src/geometry/correct_sin_cos -> src/geometry/sin_cos -> "
            "src/geometry/correct_sin_cos (src/geometry/correct_sin_cos.h:2, "
            "src/geometry/sin_cos.cpp:2)"
        ],
    ),
    "a cycle of components through a public header and the source of its stem": (
        {
            "src/geometry/angles.h": '#include "compiler/compiler.h"\n#include "lurvo/unit_vector.h"\n'
        },
        [
            "a cycle of components: src/geometry/angles -> src/geometry/unit_vector -> "
            "src/geometry/angles (src/geometry/angles.h:2, src/geometry/unit_vector.cpp:2)"
        ],
    ),
    "a folder of src/ and a file in no room": (
        {"src/extras/more.h": '#include "compiler/compiler.h"\n', "src/stray.cpp": ""},
        [
            "src/extras/ is no room of the order (support/check_rooms.py)",
            "src/stray.cpp lies in no room of src/",
        ],
    ),
    "a public header placed in no room": (
        {"include/lurvo/extra.h": '#include "lurvo/export.h"\n'},
        [
            "include/lurvo/extra.h is a public header placed in no room "
            "(PUBLIC_HEADERS in support/check_rooms.py)"
        ],
    ),
    "a public header that includes a private one": (
        {
            "include/lurvo/unit_vector.h": '#include "lurvo/export.h"\n#include "compiler/compiler.h"\n'
        },
        [
            'include/lurvo/unit_vector.h:2: the public header includes "compiler/compiler.h", '
            "private to the room compiler/ (an installed header finds only include/)"
        ],
    ),
    "a room that includes a test's file": (
        {"src/geometry/reach.h": '#include "format_reference.h"\n'},
        [
            'src/geometry/reach.h:1: the room geometry/ includes "format_reference.h" '
            "(tests/support/format_reference.h), which is no part of the library"
        ],
    ),
    'a "..." include of no file of the tree': (
        {"src/geometry/reach.h": '#include "geometry/missing.h"\n'},
        [
            'src/geometry/reach.h:1: "geometry/missing.h" names no file of the tree '
            "(a header from outside it is included as <...>)"
        ],
    ),
}


def plant(root: Path, files: dict) -> None:
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text, encoding="utf-8")


class Rooms(unittest.TestCase):
    def test_the_tree_keeps_the_order_of_its_rooms_and_faces(self):
        result = check()
        self.assertEqual(
            result.returncode, 0, "the tree breaks the rules of its rooms:\n" + result.stdout
        )

    def test_a_tree_that_keeps_every_rule_passes_as_root_and_as_src(self):
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch).resolve()
            plant(root, CLEAN_TREE)
            result = check("--root", str(root))
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(
                result.stdout.splitlines(),
                [
                    f"11 rooms and 4 faces of {root}: 15 files and their 19 includes keep the "
                    "order, no cycle of rooms or of components"
                ],
            )
            self.assertEqual(check("--src", str(root / "src")).stdout, result.stdout)

    def test_each_fault_is_found_with_its_line(self):
        for case, (files, lines) in FAULTS.items():
            with self.subTest(case), tempfile.TemporaryDirectory() as scratch:
                root = Path(scratch)
                plant(root, CLEAN_TREE)
                plant(root, files)
                result = check("--root", str(root))
                self.assertEqual((result.returncode, result.stderr), (1, ""))
                self.assertEqual(result.stdout.splitlines(), lines)

    def test_the_graph_counts_the_includes_between_rooms_and_the_lines_of_each(self):
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            plant(root, CLEAN_TREE)
            result = check("--root", str(root), "--graph")
            self.assertEqual(result.returncode, 0)
            self.assertEqual(
                result.stdout.splitlines()[:-1],
                [
                    "the include graph, from the ground up (room -> the rooms it includes: "
                    "include lines):",
                    "  compiler/ -> nothing of the tree",
                    "  cpu/ -> nothing of the tree",
                    "  os/ -> nothing of the tree",
                    "  shoreline/ -> nothing of the tree",
                    "  geometry/ -> compiler/ 2",
                    "  coordinate_format/ -> nothing of the tree",
                    "  block_path/ -> geometry/ 1",
                    "  document_writer/ -> nothing of the tree",
                    "  conversion/ -> compiler/ 1, geometry/ 1, block_path/ 1",
                    "  c_interface/ -> nothing of the tree",
                    "  app/ -> conversion/ 1",
                    "  python/ -> conversion/ 1",
                    "  fuzz/ -> tests/support/ 1",
                    "  bench/ -> geometry/ 1",
                    "  tools/ -> nothing of the tree",
                    "the lines of each room (its files in src/ + its public headers) and face:",
                    "  compiler/               3  (2 in 1 file + 1 in export.h)",
                    "  cpu/                    0  (0 in 0 files)",
                    "  os/                     0  (0 in 0 files)",
                    "  shoreline/              0  (0 in 0 files)",
                    "  geometry/               4  (3 in 2 files + 1 in unit_vector.h)",
                    "  coordinate_format/      0  (0 in 0 files)",
                    "  block_path/            14  (14 in 2 files)",
                    "  document_writer/        0  (0 in 0 files)",
                    "  conversion/             4  (2 in 1 file + 2 in conversion.h)",
                    "  c_interface/            1  (1 in 1 file)",
                    "  app/                    1  (1 in 1 file)",
                    "  python/                 2  (2 in 1 file)",
                    "  fuzz/                   3  (3 in 2 files)",
                    "  bench/                  1  (1 in 1 file)",
                    "  tools/                  0  (0 in 0 files)",
                ],
            )


if __name__ == "__main__":
    os.chdir(ROOT)
    unittest.main()
