"""Every way a conversion fails, the module against the program: each case is made twice, in
a directory for the program and one for the module, and both run as child processes under the
same environment, limits and user. The module must raise the exception the case names, with
the program's sentence (its message without the prefix "lurvo:  " and the line feed) as its
text and the errno and path the case names, and leave output.xml
with the program's bytes; iter_polygons must fail on the input alike, after the whole polygons
before the failure."""

from __future__ import annotations

import errno
import json
import os
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

import pytest

import lurvo
from conftest import SAMPLES, built_program, header_bytes, polygon_bytes, run_lurvo, stored_polygons

CHILD = Path(__file__).with_name("module_child.py")
OLD_OUTPUT = b"an older output.xml\r\n" * 5000
AS_ROOT = os.geteuid() == 0
NOBODY = 65534


@dataclass
class Case:
    name: str
    make: Callable[[Path], str]  # lays out the directory, returns the input's path
    raised: str  # the exception lurvo.convert raises, by class name
    error: Optional[int]  # its errno; None for lurvo's own exceptions
    about: str = "input"  # the path the OSError names: "input" or "output"
    iter_raised: Optional[str] = None  # iter_polygons' exception; None when it reads it all
    read_fault_after: Optional[int] = None  # reads of the input fail with EIO after these bytes
    file_size_limit: Optional[int] = None
    unprivileged: bool = False  # run as nobody, where the tests run as root
    env: dict[str, str] = field(default_factory=dict)


def input_file(data: bytes, name: str = "input.b") -> Callable[[Path], str]:
    def make(directory: Path) -> str:
        (directory / name).write_bytes(data)
        return name

    return make


def generated_bytes() -> bytes:
    with tempfile.TemporaryDirectory() as scratch:
        path = Path(scratch) / "generated.b"
        subprocess.run(
            [str(built_program("LURVO_MAKE_SHORELINE")), str(path), "200000", "11"], check=True
        )
        return path.read_bytes()


def missing(directory: Path) -> str:
    return "missing.b"


def folder(directory: Path) -> str:
    (directory / "folder.b").mkdir()
    return "folder.b"


def locked(directory: Path) -> str:
    (directory / "locked.b").write_bytes(polygon_bytes(1, [(0, 0)]))
    (directory / "locked.b").chmod(0)
    return "locked.b"


def output_itself(directory: Path) -> str:
    shutil.copyfile(SAMPLES[0], directory / "output.xml")
    return "output.xml"


def output_by_a_link(directory: Path) -> str:
    shutil.copyfile(SAMPLES[0], directory / "output.xml")
    (directory / "link.b").symlink_to("output.xml")
    return "link.b"


def output_is_a_directory(directory: Path) -> str:
    (directory / "output.xml").unlink()
    (directory / "output.xml").mkdir()
    shutil.copyfile(SAMPLES[0], directory / "input.b")
    return "input.b"


def output_is_full(directory: Path) -> str:
    (directory / "output.xml").unlink()
    (directory / "output.xml").symlink_to("/dev/full")
    shutil.copyfile(SAMPLES[0], directory / "input.b")
    return "input.b"


def cut_late(data: bytes) -> bytes:
    """data cut inside the point list of its last polygon with more than one point, so that the
    document has had whole buffer loads by then."""
    offsets = []
    offset = 0
    while offset + 36 <= len(data):
        count = int.from_bytes(data[offset + 4 : offset + 8], "big", signed=True)
        offsets.append((offset, max(count, 0)))
        offset += 36 + 8 * max(count, 0)
    start, count = next((o, c) for o, c in reversed(offsets) if c > 1)
    return data[: start + 36 + 8 * (count // 2) + 5]


TWO_POLYGONS = polygon_bytes(4, [(1, 2), (3, 4), (5, 6)]) + polygon_bytes(9, [(7, 8)] * 20)
GENERATED = generated_bytes()

CASES = [
    Case("input missing", missing, "FileNotFoundError", errno.ENOENT, iter_raised="same"),
    Case("input a directory", folder, "IsADirectoryError", errno.EISDIR, iter_raised="same"),
    Case(
        "input unreadable",
        locked,
        "PermissionError",
        errno.EACCES,
        iter_raised="same",
        unprivileged=True,
    ),
    Case("input is output.xml", output_itself, "Error", None),
    Case("input is output.xml by a link", output_by_a_link, "Error", None),
    Case(
        "first point list cut",
        input_file(TWO_POLYGONS[: 36 + 8 + 7]),
        "ShorelineReadError",
        None,
        iter_raised="same",
    ),
    Case(
        "second point list cut",
        input_file(TWO_POLYGONS[:-3]),
        "ShorelineReadError",
        None,
        iter_raised="same",
    ),
    Case(
        "point list cut after whole buffer loads",
        input_file(cut_late(GENERATED)),
        "ShorelineReadError",
        None,
        iter_raised="same",
    ),
    Case(
        "count beyond the file",
        input_file(polygon_bytes(1, [(5, 5)]) + header_bytes(2, 2**31 - 1) + b"\0" * 20),
        "ShorelineReadError",
        None,
        iter_raised="same",
    ),
    Case(
        "read error in a point list",
        input_file(TWO_POLYGONS),
        "OSError",
        errno.EIO,
        iter_raised="same",
        read_fault_after=36 + 8 + 4,
    ),
    Case(
        "read error where a header is due",
        input_file(TWO_POLYGONS),
        "OSError",
        errno.EIO,
        iter_raised="same",
        read_fault_after=36 + 3 * 8,
    ),
    Case(
        "read error after whole buffer loads",
        input_file(GENERATED),
        "OSError",
        errno.EIO,
        iter_raised="same",
        read_fault_after=len(GENERATED) // 2,
    ),
    Case("output a directory", output_is_a_directory, "IsADirectoryError", errno.EISDIR, "output"),
    Case("output on a full disk", output_is_full, "OSError", errno.ENOSPC, "output"),
    Case(
        "output beyond the file-size limit",
        input_file(GENERATED),
        "OSError",
        errno.EFBIG,
        "output",
        file_size_limit=(3 << 20) // 2,
    ),
]


def run_options(case: Case, directory: Path) -> dict:
    """subprocess.run's arguments that put a child under the case's conditions."""
    env = dict(case.env)
    if case.read_fault_after is not None:
        env["LD_PRELOAD"] = str(built_program("LURVO_READ_FAULT_SHIM"))
        env["LURVO_FAULT_FILE"] = str(directory / "input.b")
        env["LURVO_FAULT_AFTER"] = str(case.read_fault_after)
    options: dict = {"env": env}
    if case.file_size_limit is not None:
        limit = case.file_size_limit
        options["preexec_fn"] = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    if case.unprivileged and AS_ROOT:
        options["user"] = NOBODY
    return options


def reachable_by_others(path: Path) -> bool:
    """Whether a user other than the owner may reach path: every directory above it searchable
    by others (a tree cloned into a private directory, such as mktemp -d makes, is not)."""
    return all(parent.stat().st_mode & stat.S_IXOTH for parent in path.parents)


def lay_out(case: Case, directory: Path) -> str:
    directory.mkdir()
    (directory / "output.xml").write_bytes(OLD_OUTPUT)
    input_path = case.make(directory)
    if case.unprivileged and AS_ROOT:
        os.chown(directory, NOBODY, -1)
        for entry in directory.iterdir():
            os.lchown(entry, NOBODY, -1)
    return input_path


def run_module(arguments: list[str], directory: Path, case: Optional[Case] = None) -> dict:
    """What module_child.py reports of one call, run in directory under the case's conditions."""
    options = run_options(case, directory) if case else {"env": {}}
    child = subprocess.run(
        [sys.executable, "-B", str(CHILD), *arguments],
        cwd=directory,
        env={**os.environ, **options.pop("env")},
        capture_output=True,
        timeout=300,
        **options,
    )
    assert child.returncode == 0, child.stderr.decode()
    return json.loads(child.stdout)


def output_of(directory: Path) -> Optional[bytes]:
    output = directory / "output.xml"
    return output.read_bytes() if output.is_file() else None


@pytest.fixture
def shared_scratch():
    """A scratch directory that nobody may enter too (pytest's own is private to the user)."""
    with tempfile.TemporaryDirectory(prefix="lurvo-python-") as scratch:
        os.chmod(scratch, 0o755)
        yield Path(scratch)


@pytest.mark.parametrize("case", CASES, ids=[case.name for case in CASES])
def test_a_failure_is_the_programs(case, shared_scratch):
    if case.unprivileged and AS_ROOT:
        for needed in (built_program("LURVO_EXECUTABLE"), Path(lurvo.__file__)):
            if not reachable_by_others(needed):
                pytest.skip(f"{needed} lies in a directory that nobody ({NOBODY}) cannot enter")
    program_dir = shared_scratch / "program"
    module_dir = shared_scratch / "module"
    input_path = lay_out(case, program_dir)
    assert lay_out(case, module_dir) == input_path
    program = run_lurvo(input_path, program_dir, **run_options(case, program_dir))
    assert program.status == 1
    message = program.stderr.decode()
    assert message.startswith("lurvo:  ") and message.endswith("\n") and message.count("\n") == 1
    sentence = message[len("lurvo:  ") : -1]

    converted = run_module(["convert", input_path, "output.xml"], module_dir, case)
    assert converted["raised"] == case.raised
    assert converted["errno"] == case.error
    if case.error is None:
        assert converted["text"] == sentence
        assert converted["path"] == input_path
    else:
        # As open() raises it, with lurvo's sentence as a note.
        assert converted["strerror"] == os.strerror(case.error)
        assert converted["filename"] == (input_path if case.about == "input" else "output.xml")
        assert converted["notes"] == [sentence]
    if case.raised == "ShorelineReadError":
        words = sentence.rstrip(".").split()
        assert (converted["polygon_id"], converted["point_index"]) == (
            int(words[-3].rstrip(",")),
            int(words[-1]),
        )
        assert converted["path"] == input_path
    assert output_of(module_dir) == output_of(program_dir)

    iterated = run_module(["iter_polygons", input_path], module_dir, case)
    if case.iter_raised is None:
        assert iterated["raised"] is None
        return
    assert {key: iterated[key] for key in converted} == converted
    if case.read_fault_after is None and case.make not in (missing, folder, locked):
        whole, cut = stored_polygons((module_dir / input_path).read_bytes())
        assert cut and iterated["yielded"] == len(whole)


def test_the_cut_and_the_read_errors_come_after_the_whole_polygons(shared_scratch):
    # What iter_polygons yielded before each failure, where the failure is known by its place.
    for after, yielded in ((36 + 8 + 4, 0), (36 + 3 * 8, 1), (36 + 3 * 8 + 36 + 8, 1)):
        case = Case("read fault", input_file(TWO_POLYGONS), "OSError", errno.EIO)
        case.read_fault_after = after
        directory = shared_scratch / str(after)
        lay_out(case, directory)
        iterated = run_module(["iter_polygons", "input.b"], directory, case)
        assert (iterated["raised"], iterated["errno"], iterated["yielded"]) == (
            "OSError",
            errno.EIO,
            yielded,
        )


def test_a_lack_of_memory_is_a_memory_error_and_leaves_the_output(shared_scratch):
    (shared_scratch / "input.b").write_bytes(polygon_bytes(1, [(0, 0)]))
    (shared_scratch / "output.xml").write_bytes(OLD_OUTPUT)
    converted = run_module(["convert", "input.b", "output.xml", str(512 << 10)], shared_scratch)
    assert (converted["raised"], converted["text"]) == ("MemoryError", "Not enough memory.")
    assert (shared_scratch / "output.xml").read_bytes() == OLD_OUTPUT


def test_an_output_in_no_directory_is_named_as_given(tmp_path):
    output = tmp_path / "no" / "such" / "coast.xml"
    with pytest.raises(FileNotFoundError) as raised:
        lurvo.convert(SAMPLES[0], output)
    assert str(raised.value) == f"[Errno {errno.ENOENT}] {os.strerror(errno.ENOENT)}: '{output}'"
    assert raised.value.__notes__ == [f"Could not write file {output}."]
    assert raised.value.filename == str(output)
    assert raised.value.errno == errno.ENOENT


def test_a_path_with_a_nul_is_refused_before_anything_is_opened(tmp_path):
    for call in (
        lambda: lurvo.convert("in\0put.b", tmp_path / "out.xml"),
        lambda: lurvo.convert(SAMPLES[0], str(tmp_path / "out\0.xml")),
        lambda: lurvo.iter_polygons(b"in\0put.b"),
        lambda: lurvo.write_document(str(tmp_path / "out\0.xml"), []),
    ):
        with pytest.raises(ValueError, match="embedded null byte"):
            call()
    assert list(tmp_path.iterdir()) == []
