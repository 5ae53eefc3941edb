"""The wheel that `python3 -m build --no-isolation --wheel` makes (LURVO_WHEEL names it; CI's
65-python.sh builds it and runs this file): the package's files and nothing else, metadata with
the library's version, every file as its RECORD says, and an extension that exports its entry
point alone."""

import base64
import csv
import hashlib
import io
import os
import subprocess
import sys
import sysconfig
import zipfile
from email.parser import Parser
from pathlib import Path

import pytest

import lurvo

if not os.environ.get("LURVO_WHEEL"):
    pytest.skip("LURVO_WHEEL names no wheel to check", allow_module_level=True)
WHEEL = Path(os.environ["LURVO_WHEEL"])
INFO = f"lurvo-{lurvo.__version__}.dist-info"
EXTENSION = "lurvo/_lurvo" + sysconfig.get_config_var("EXT_SUFFIX")


@pytest.fixture(scope="module")
def wheel():
    with zipfile.ZipFile(WHEEL) as archive:
        yield archive


def test_the_name_says_version_and_interpreter():
    tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
    assert WHEEL.name.startswith(f"lurvo-{lurvo.__version__}-{tag}-{tag}-linux_")


def test_the_package_and_nothing_else(wheel):
    package = ["__init__.py", "_errors.py", "_lurvo.pyi", "py.typed"]
    expected = {f"lurvo/{name}" for name in package} | {EXTENSION}
    expected |= {f"{INFO}/{name}" for name in ("LICENSE", "METADATA", "WHEEL", "RECORD")}
    expected |= {f"{INFO}/top_level.txt"}
    assert set(wheel.namelist()) == expected


def test_the_front_is_the_sources(wheel):
    source = Path(__file__).resolve().parents[2] / "python" / "lurvo"
    for name in ("__init__.py", "_errors.py", "_lurvo.pyi"):
        assert wheel.read(f"lurvo/{name}") == (source / name).read_bytes(), name


def test_the_metadata(wheel):
    metadata = Parser().parsestr(wheel.read(f"{INFO}/METADATA").decode())
    assert (metadata["Name"], metadata["Version"]) == ("lurvo", lurvo.__version__)
    assert metadata.get_all("Requires-Dist") == ["numpy"]
    assert "Typing :: Typed" in metadata.get_all("Classifier")
    assert "Root-Is-Purelib: false" in wheel.read(f"{INFO}/WHEEL").decode()


def test_every_file_is_as_its_record_says(wheel):
    rows = list(csv.reader(io.StringIO(wheel.read(f"{INFO}/RECORD").decode())))
    assert {row[0] for row in rows} == set(wheel.namelist())
    for name, digest, size in rows:
        if name == f"{INFO}/RECORD":
            continue
        data = wheel.read(name)
        expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
        assert (digest, int(size)) == (f"sha256={expected.decode()}", len(data)), name


def test_the_extension_exports_its_entry_point_alone(wheel, tmp_path):
    extension = tmp_path / "extension.so"
    extension.write_bytes(wheel.read(EXTENSION))
    listed = subprocess.run(
        ["nm", "-D", "--defined-only", str(extension)], capture_output=True, text=True, check=True
    ).stdout
    assert [line.split()[-1] for line in listed.splitlines()] == ["PyInit__lurvo"]
