"""What the tests of the Python module share: the built programs they hold the module against
(from the environment CTest or CI sets), the program run as a child process, shoreline files
made here, and an independent reading of a shoreline file's bytes."""

from __future__ import annotations

import os
import struct
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import pytest

SOURCE_DIR = Path(__file__).resolve().parents[2]
SAMPLES = [
    SOURCE_DIR / "data" / name for name in ("land-110m.b", "land-50m.b", "synthetic_islands.b")
]

sys.path.insert(0, str(SOURCE_DIR / "tests" / "windows"))
import shoreline_files  # noqa: E402  (the Wine tests' file makers, shared)

header_bytes = shoreline_files.header_bytes
polygon_bytes = shoreline_files.polygon_bytes


def built_program(variable: str) -> Path:
    """A program of the build, named by an environment variable: without it the suite cannot
    hold the module against the program, so that is an error rather than a skip."""
    value = os.environ.get(variable)
    if not value or not Path(value).is_file():
        raise pytest.UsageError(
            f"{variable} must name the built program (CTest sets it; see tests/python_module/"
            f"CMakeLists.txt), not {value!r}"
        )
    return Path(value)


def pytest_report_header(config: pytest.Config) -> list[str]:
    import lurvo

    return [f"lurvo {lurvo.__version__} from {Path(lurvo.__file__).parent}"]


@dataclass
class ProgramRun:
    status: int
    stderr: bytes
    output: Optional[bytes]  # output.xml afterwards; None when there is none


def run_lurvo(
    input_path: str, cwd: Path, env: Optional[dict[str, str]] = None, **options
) -> ProgramRun:
    """The built lurvo on input_path in cwd, as a child process with default signal
    dispositions (subprocess restores SIGPIPE and SIGXFSZ, which Python ignores)."""
    completed = subprocess.run(
        [str(built_program("LURVO_EXECUTABLE")), input_path],
        cwd=cwd,
        env={**os.environ, **(env or {})},
        capture_output=True,
        restore_signals=True,
        timeout=300,
        **options,
    )
    output = cwd / "output.xml"
    return ProgramRun(
        completed.returncode,
        completed.stderr,
        output.read_bytes() if output.is_file() else None,
    )


def program_document(input_path: Path, work: Path) -> bytes:
    """The program's output.xml for input_path, converted in a directory of its own."""
    work.mkdir(parents=True, exist_ok=True)
    run = run_lurvo(str(input_path), work)
    assert run.status == 0 and run.stderr == b"", run.stderr
    assert run.output is not None
    return run.output


def make_shoreline(path: Path, vertices: int, seed: int) -> Path:
    subprocess.run(
        [str(built_program("LURVO_MAKE_SHORELINE")), str(path), str(vertices), str(seed)],
        check=True,
        timeout=300,
    )
    return path


@dataclass
class StoredPolygon:
    polygon_id: int
    point_count: int
    attributes: tuple[int, ...]
    wrap_flag: int
    attribute_short: int
    points: list[tuple[int, int]]


def stored_polygons(data: bytes) -> tuple[list[StoredPolygon], bool]:
    """The whole polygons of a shoreline file's bytes, read with struct, and whether a point
    list was cut short after them."""
    polygons = []
    offset = 0
    while offset + 36 <= len(data):
        fields = struct.unpack_from(">8i2h", data, offset)
        count = max(fields[1], 0)
        offset += 36
        if offset + 8 * count > len(data):
            return polygons, True
        points = list(struct.iter_unpack(">2i", data[offset : offset + 8 * count]))
        polygons.append(
            StoredPolygon(fields[0], fields[1], fields[2:8], fields[8], fields[9], points)
        )
        offset += 8 * count
    return polygons, False


@pytest.fixture(scope="session")
def generated(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """A generated file of 300,000 vertices: more than one buffer load of document."""
    return make_shoreline(tmp_path_factory.mktemp("generated") / "generated.b", 300_000, 7)


@pytest.fixture(scope="session")
def extreme(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """Polar caps, antimeridian crossings, the wrap edges and the integers' limits."""
    path = tmp_path_factory.mktemp("extreme") / "extreme.b"
    path.write_bytes(shoreline_files.extreme_polygons())
    return path


@pytest.fixture(scope="session")
def inputs(generated: Path, extreme: Path) -> dict[str, Path]:
    """Every whole input the module is held against the program on, by name."""
    return {**{path.name: path for path in SAMPLES}, "generated": generated, "extreme": extreme}


@pytest.fixture(scope="session")
def documents(
    inputs: dict[str, Path], tmp_path_factory: pytest.TempPathFactory
) -> dict[str, bytes]:
    """The program's document for each input."""
    work = tmp_path_factory.mktemp("program")
    return {name: program_document(path, work / name) for name, path in inputs.items()}
