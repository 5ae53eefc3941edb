"""The conformance runner's own tests: it passes a converter that is right (the suite's model,
conformance/reference.py, run as a program) and fails one that is wrong in any single way the
suite checks (faulty_converter.py), naming the case and what differed; and its options select
what they say."""

import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
RUN = ROOT / "conformance" / "run"
FAULTY = HERE / "faulty_converter.py"
CASES = sorted(p.parent for p in (ROOT / "conformance" / "cases").glob("*/*/case.json"))


def run(*options, fault="none"):
    command = [sys.executable, "-B", str(RUN), "--jobs", "4", *options, "--"]
    command += [sys.executable, "-B", str(FAULTY), fault]
    return subprocess.run(command, capture_output=True, text=True, check=False)


def summary(done):
    found = re.search(r"^(\d+) passed, (\d+) failed$", done.stdout, re.MULTILINE)
    assert found, done.stdout
    return int(found.group(1)), int(found.group(2))


def failed_cases(done):
    return set(re.findall(r"^FAIL (\S+): ", done.stdout, re.MULTILINE))


class RightConverter(unittest.TestCase):
    def test_passes_every_case(self):
        done = run()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(summary(done), (len(CASES), 0))
        self.assertEqual(len(re.findall(r"^ok   ", done.stdout, re.MULTILINE)), len(CASES))
        self.assertNotIn("Failures:", done.stdout)


class WrongConverters(unittest.TestCase):
    """Each fault on the cases it must show in, and the passing cases it must leave alone."""

    def check(self, fault, options, failing, what, passing=0):
        done = run(*options, fault=fault)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(failed_cases(done), set(failing), done.stdout)
        self.assertEqual(summary(done), (passing, len(failing)))
        table = done.stdout.split("Failures:", 1)[1]
        for case in failing:
            self.assertRegex(table, rf"(?m)^  {re.escape(case)} +{re.escape(what)}")

    def test_a_wrong_byte_in_the_document(self):
        cases = ["layout/one_polygon", "numbers/exact_halves", "cuts/after_one_load"]
        options = [f"--case={c}" for c in cases]
        self.check("byte", options, cases, "output.xml")

    def test_a_wrong_exit_status(self):
        cases = ["layout/empty", "cuts/inside_point", "failures/missing_input"]
        self.check("status", [f"--case={c}" for c in cases], cases, "exit status")

    def test_a_line_on_standard_output(self):
        cases = ["layout/empty", "failures/input_is_output"]
        self.check("stdout", [f"--case={c}" for c in cases], cases, "standard output")

    def test_a_wrong_message(self):
        # Only the cases with a message fail; the complete conversion passes.
        cases = ["cuts/negative_id", "failures/output_is_directory", "usage/no_argument"]
        options = [f"--case={c}" for c in cases + ["layout/empty"]]
        self.check("message", options, cases, "standard error", passing=1)

    def test_an_output_where_none_may_be(self):
        cases = ["failures/missing_input", "failures/input_is_directory", "usage/two_arguments"]
        self.check("touch", [f"--case={c}" for c in cases], cases, "output.xml")

    def test_a_file_left_beside_the_document(self):
        self.check("stray", ["--case=layout/empty"], ["layout/empty"], "the directory")

    def test_line_ends_of_standard_error(self):
        self.check("crlf", ["--case=cuts/inside_point"], ["cuts/inside_point"], "standard error")
        done = run("--crlf-stderr", "--case=cuts/inside_point", fault="crlf")
        self.assertEqual((done.returncode, summary(done)), (0, (1, 0)), done.stdout)
        done = run("--crlf-stderr", "--case=cuts/inside_point")
        self.assertEqual(done.returncode, 1, done.stdout)


class Selection(unittest.TestCase):
    def listed(self, *options):
        done = subprocess.run(
            [sys.executable, "-B", str(RUN), "--list", *options],
            capture_output=True,
            text=True,
            check=True,
        )
        return [line.split(":", 1)[0] for line in done.stdout.splitlines()]

    def test_topics_and_names(self):
        everything = self.listed()
        self.assertEqual(len(everything), len(CASES))
        numbers = self.listed("--topic", "numbers")
        self.assertTrue(numbers and all(c.startswith("numbers/") for c in numbers))
        without = self.listed("--skip-topic", "usage", "--skip-topic", "failures")
        self.assertEqual(
            set(without), {c for c in everything if c.split("/")[0] not in ("usage", "failures")}
        )
        self.assertEqual(
            self.listed("--case", "cuts/*_id"),
            ["cuts/largest_id", "cuts/negative_id", "cuts/smallest_id"],
        )

    def test_nothing_selected_or_no_converter(self):
        done = subprocess.run(
            [sys.executable, "-B", str(RUN), "--topic", "none"], capture_output=True, check=False
        )
        self.assertEqual(done.returncode, 2)
        done = subprocess.run([sys.executable, "-B", str(RUN)], capture_output=True, check=False)
        self.assertEqual(done.returncode, 2)

    def test_a_converter_that_cannot_start(self):
        done = subprocess.run(
            [sys.executable, "-B", str(RUN), "--case=layout/empty", os.devnull + "/none"],
            capture_output=True,
            text=True,
            check=False,
        )
        self.assertEqual(done.returncode, 1)
        self.assertIn("FAIL layout/empty: run", done.stdout)


if __name__ == "__main__":
    unittest.main()
