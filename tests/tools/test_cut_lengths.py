"""support/cut_lengths.py, the command behind the README's count of cut lengths: where each cut
of a small file ends, and, with the built program (LURVO_EXECUTABLE), that the program's
outcome at every length is the one the script names: status 0 and a complete document, or
status 1 and an unfinished one."""

import os
import runpy
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "support", "cut_lengths.py")
cut_lengths = runpy.run_path(SCRIPT)


def polygon(points, count=None):
    header = struct.pack(">ii6ihh", 7, len(points) if count is None else count, *[0] * 6, 0, 0)
    return header + b"".join(struct.pack(">ii", lon, lat) for lon, lat in points)


# Polygons of two points, of none, of a negative count, and of one point.
FIXTURE = polygon([(1, 2), (3, 4)]) + polygon([]) + polygon([], count=-5) + polygon([(5, 6)])


class CutKinds(unittest.TestCase):
    def test_each_length_of_a_small_file(self):
        kinds = cut_lengths["cut_kinds"](FIXTURE)
        header, between, points = (
            cut_lengths["INSIDE_HEADER"],
            cut_lengths["BETWEEN_POLYGONS"],
            cut_lengths["INSIDE_POINTS"],
        )
        expected = (
            [between]
            + [header] * 35
            + [points] * 16
            + [between]
            + [header] * 35
            + [between]
            + [header] * 35
            + [between]
            + [header] * 35
            + [points] * 8
        )
        self.assertEqual(len(FIXTURE), 52 + 36 + 36 + 44)
        self.assertEqual(kinds, expected)

    def test_a_file_that_ends_inside_a_header_or_a_point_list(self):
        kinds = cut_lengths["cut_kinds"]
        self.assertEqual(
            kinds(FIXTURE + b"\0" * 10),
            kinds(FIXTURE) + [cut_lengths["BETWEEN_POLYGONS"]] + [cut_lengths["INSIDE_HEADER"]] * 9,
        )
        self.assertEqual(kinds(FIXTURE[:60]), kinds(FIXTURE)[:60])
        self.assertEqual(kinds(b""), [])

    def test_the_program_ends_so_at_every_length(self):
        lurvo = os.environ.get("LURVO_EXECUTABLE")
        if not lurvo:
            self.skipTest("needs the built program (LURVO_EXECUTABLE)")
        complete = {cut_lengths["INSIDE_HEADER"], cut_lengths["BETWEEN_POLYGONS"]}
        with tempfile.TemporaryDirectory() as work:
            for length, kind in enumerate(cut_lengths["cut_kinds"](FIXTURE)):
                with self.subTest(length=length, kind=kind):
                    with open(os.path.join(work, "cut.b"), "wb") as handle:
                        handle.write(FIXTURE[:length])
                    run = subprocess.run(
                        [lurvo, "cut.b"], cwd=work, capture_output=True, timeout=60
                    )
                    with open(os.path.join(work, "output.xml"), "rb") as handle:
                        document = handle.read()
                    self.assertEqual(run.returncode, 0 if kind in complete else 1)
                    self.assertEqual(document.endswith(b"</shorelinedata>"), kind in complete)

    def test_the_command_prints_the_counts(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "fixture.b")
            with open(path, "wb") as handle:
                handle.write(FIXTURE)
            printed = subprocess.run(
                [sys.executable, SCRIPT, path],
                capture_output=True,
                text=True,
                timeout=60,
                check=True,
            ).stdout.splitlines()
        self.assertEqual(
            printed[0], f"{path}: 168 bytes, 4 polygons; of the 168 lengths it can be cut to:"
        )
        self.assertEqual(printed[1].split(" end ")[0].strip(), "140 (83.3%)")
        self.assertEqual(printed[2].split(" end ")[0].strip(), "4 (2.4%)")
        self.assertEqual(printed[3].split(" end ")[0].strip(), "24 (14.3%)")


if __name__ == "__main__":
    unittest.main()
