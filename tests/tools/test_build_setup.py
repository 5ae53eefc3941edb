"""What a newcomer meets when building: the presets build and test in parallel, make test ends
naming the suites a build left out, pip's build of the module takes its jobs from
CMAKE_BUILD_PARALLEL_LEVEL, and python/make_deb.sh says what it needs instead of failing with a
traceback."""

import importlib.util
import json
import os
import runpy
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))


def resolved(presets, name, field):
    """A preset's field, through the presets it inherits."""
    preset = presets[name]
    if field in preset:
        return preset[field]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        value = resolved(presets, parent, field)
        if value is not None:
            return value
    return None


class Presets(unittest.TestCase):
    def test_every_build_and_test_preset_runs_jobs_in_parallel(self):
        with open(os.path.join(ROOT, "CMakePresets.json"), encoding="utf-8") as handle:
            presets = json.load(handle)
        for kind, jobs_of in (
            ("buildPresets", lambda p, n: resolved(p, n, "jobs")),
            ("testPresets", lambda p, n: (resolved(p, n, "execution") or {}).get("jobs")),
        ):
            listed = {preset["name"]: preset for preset in presets[kind]}
            for name, preset in listed.items():
                if preset.get("hidden"):
                    continue
                with self.subTest(kind=kind, preset=name):
                    self.assertGreater(jobs_of(listed, name) or 0, 1)


class MakeTest(unittest.TestCase):
    def test_the_last_line_names_the_suites_a_build_left_out(self):
        if shutil.which("make") is None or shutil.which("cmake") is None:
            self.skipTest("needs make and cmake")
        with tempfile.TemporaryDirectory() as build:
            # An interpreter that is not there: the module and its tests are left out.
            configured = subprocess.run(
                [
                    "cmake",
                    "-S",
                    ROOT,
                    "-B",
                    build,
                    "-DLURVO_BUILD_TESTS=ON",
                    "-DLURVO_PYTHON_EXECUTABLE=/nonexistent/python3",
                ],
                capture_output=True,
                text=True,
                timeout=300,
            )
            self.assertEqual(configured.returncode, 0, configured.stderr)
            report = subprocess.run(
                ["make", "--no-print-directory", "-s", "-C", ROOT, "report-left-out"]
                + [f"BUILD_DIR={build}"],
                capture_output=True,
                text=True,
                timeout=60,
            )
            self.assertEqual(report.returncode, 0, report.stderr)
            self.assertEqual(len(report.stdout.splitlines()), 1, report.stdout)
            self.assertTrue(
                report.stdout.startswith("make test left out: the Python module and its tests"),
                report.stdout,
            )
            self.assertIn("LURVO_PYTHON_EXECUTABLE", report.stdout)


class SetupPy(unittest.TestCase):
    def test_the_module_builds_with_cmake_build_parallel_level_jobs(self):
        if importlib.util.find_spec("setuptools") is None:
            self.skipTest("needs setuptools, which setup.py imports")
        # Loaded under another name than pip gives it, setup.py defines and builds nothing.
        options = runpy.run_path(os.path.join(ROOT, "setup.py"), run_name="lurvo_setup")[
            "parallel_options"
        ]
        # Set, it is left to cmake --build, which reads it; unset or empty, one job a processor.
        self.assertEqual(options({"CMAKE_BUILD_PARALLEL_LEVEL": "3"}), [])
        for environment in ({}, {"CMAKE_BUILD_PARALLEL_LEVEL": ""}):
            self.assertEqual(options(environment), ["-j", str(os.cpu_count() or 2)])


class MakeDeb(unittest.TestCase):
    def test_a_build_without_the_module_gets_told_what_it_needs(self):
        # As `make sample` leaves a build: the package's front copied, no extension built.
        with tempfile.TemporaryDirectory() as scratch:
            build = os.path.join(scratch, "build")
            shutil.copytree(
                os.path.join(ROOT, "python", "lurvo"), os.path.join(build, "python", "lurvo")
            )
            with open(os.path.join(build, "CMakeCache.txt"), "w", encoding="utf-8") as cache:
                cache.write("LURVO_PYTHON_EXECUTABLE:FILEPATH=/usr/bin/python3\n")
            made = subprocess.run(
                [
                    "bash",
                    os.path.join(ROOT, "python", "make_deb.sh"),
                    build,
                    os.path.join(scratch, "out"),
                ],
                capture_output=True,
                text=True,
                timeout=60,
            )
            self.assertEqual(made.returncode, 1)
            self.assertNotIn("Traceback", made.stderr)
            self.assertIn("has no built Python module", made.stderr)
            self.assertIn("-DLURVO_BUILD_PYTHON=ON", made.stderr)
            self.assertEqual(os.listdir(os.path.join(scratch, "out")), [])


if __name__ == "__main__":
    unittest.main()
