"""support/check_rooms.py: the rooms of src/ keep their order (no room includes a room above
it), and the check finds an include that runs back up, and a folder placed in no order."""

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


class Rooms(unittest.TestCase):
    def test_the_tree_keeps_the_order_of_its_rooms(self):
        result = check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_an_include_of_a_room_above_and_an_unplaced_folder_are_faults(self):
        with tempfile.TemporaryDirectory() as scratch:
            src = Path(scratch)
            for room, text in {
                "geometry/angles.h": '#include "compiler/compiler.h"\n#include "lurvo/unit_vector.h"\n',
                "block_path/point_codes.h": '#include "geometry/angles.h"\n',
                "document_writer/point_lines.h": '#include "block_path/point_codes.h"\n',
            }.items():
                (src / room).parent.mkdir(parents=True, exist_ok=True)
                (src / room).write_text(text, encoding="utf-8")
            self.assertEqual(check("--src", str(src)).returncode, 0)

            (src / "block_path" / "block_path.cpp").write_text(
                '#include "block_path/point_codes.h"\n\n  #include "document_writer/point_lines.h"\n',
                encoding="utf-8",
            )
            (src / "extras").mkdir()
            result = check("--src", str(src))
            self.assertEqual(result.returncode, 1)
            self.assertEqual(
                result.stdout.splitlines(),
                [
                    "src/extras/ is no room of the order (support/check_rooms.py)",
                    "src/block_path/block_path.cpp:3: the room block_path/ includes "
                    '"document_writer/point_lines.h" of document_writer/, a room above it',
                ],
            )


if __name__ == "__main__":
    os.chdir(ROOT)
    unittest.main()
