"""Builds and installs the Python module lurvo with the project's own CMake build.

    python3 -m venv --system-site-packages venv      # from Debian's /usr/bin/python3
    venv/bin/pip install --no-build-isolation .

build_ext configures the project with -DLURVO_BUILD_PYTHON=ON for this interpreter, builds the
extension target alone and copies it into the package; nothing is fetched (pybind11 and NumPy
are Debian's). Everything setuptools makes goes to build-python/, apart from CMake's build/.
The version is the library's, from include/lurvo/version.h. CMAKE_BUILD_PARALLEL_LEVEL, CMake's
own setting, is the number of compilers run at once; without it, one a processor:

    CMAKE_BUILD_PARALLEL_LEVEL=4 venv/bin/pip install --no-build-isolation .
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Mapping

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
SCRATCH = "build-python"


def library_version() -> str:
    header = (ROOT / "include" / "lurvo" / "version.h").read_text(encoding="utf-8")
    numbers = []
    for level in ("MAJOR", "MINOR", "PATCH"):
        found = re.search(rf"^#define LURVO_VERSION_{level} ([0-9]+)$", header, re.MULTILINE)
        if found is None:
            raise RuntimeError(f"include/lurvo/version.h defines no LURVO_VERSION_{level}")
        numbers.append(found.group(1))
    return ".".join(numbers)


def parallel_options(environment: Mapping[str, str]) -> list[str]:
    """cmake --build's options for the jobs at once: none where CMAKE_BUILD_PARALLEL_LEVEL is
    set, which cmake --build reads itself; otherwise one job a processor."""
    if environment.get("CMAKE_BUILD_PARALLEL_LEVEL"):
        return []
    return ["-j", str(os.cpu_count() or 2)]


class CMakeBuild(build_ext):
    """The extension lurvo._lurvo, built by CMake as the target lurvo_python_module."""

    def build_extension(self, ext: Extension) -> None:
        cmake_dir = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(
            [
                "cmake",
                "-S",
                str(ROOT),
                "-B",
                str(cmake_dir),
                "-DCMAKE_BUILD_TYPE=Release",
                "-DLURVO_BUILD_PYTHON=ON",
                "-DLURVO_BUILD_TESTS=OFF",
                f"-DLURVO_PYTHON_EXECUTABLE={sys.executable}",
            ],
            check=True,
        )
        subprocess.run(
            ["cmake", "--build", str(cmake_dir), "--target", "lurvo_python_module"]
            + parallel_options(os.environ),
            check=True,
        )
        target = Path(self.get_ext_fullpath(ext.name))
        built = cmake_dir / "python" / "lurvo" / target.name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# pip and build run this file as __main__; a test loads it by another name for its functions.
if __name__ == "__main__":
    (ROOT / SCRATCH).mkdir(exist_ok=True)
    setup(
        version=library_version(),
        ext_modules=[Extension("lurvo._lurvo", sources=[])],
        cmdclass={"build_ext": CMakeBuild},
        options={"build": {"build_base": SCRATCH}, "egg_info": {"egg_base": SCRATCH}},
    )
