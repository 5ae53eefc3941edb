"""write_document's refusals and failures: each bad polygon with its exception, and what the
file holds afterwards (the whole buffer loads written before, as the library leaves it)."""

import errno
import os

import numpy as np
import pytest

import lurvo

HEAD = b'<?xml version="1.0" encoding="iso-8859-1"?>\r\n<shorelinedata>\r\n'
ROWS = np.array([[0.5, 0.5, 0.70710678], [1.0, 0.0, 0.0]])

# A polygon that is not an (n, 3) array of floats: the exception.
REFUSED = {
    "integers": (np.array([[1, 0, 0]]), TypeError),
    "booleans": (np.array([[True, False, False]]), TypeError),
    "strings": ([["1.0", "0.0", "0.0"]], TypeError),
    "complex": (ROWS + 0j, TypeError),
    "None": (None, TypeError),
    "two columns": (ROWS[:, :2], ValueError),
    "four columns": (np.hstack([ROWS, ROWS[:, :1]]), ValueError),
    "one row as a 1-D array": (ROWS[0], ValueError),
    "three dimensions": (ROWS.reshape(1, 2, 3), ValueError),
}


@pytest.mark.parametrize("name", REFUSED)
def test_a_bad_polygon_is_refused_and_the_file_keeps_only_whole_loads(name, tmp_path):
    polygon, exception = REFUSED[name]
    output = tmp_path / "refused.xml"
    output.write_bytes(b"old")
    with pytest.raises(exception):
        lurvo.write_document(output, [ROWS, polygon, ROWS])
    # Less than one buffer load written: the file was truncated and holds nothing.
    assert output.read_bytes() == b""


def test_a_failing_iterable_passes_its_exception_through_after_whole_loads(tmp_path):
    # 60,000 rows of 46 bytes make more than two loads of 1 MiB before the failure.
    rows = np.tile(ROWS, (30_000, 1))
    output = tmp_path / "failing.xml"

    def polygons():
        yield rows
        raise KeyError("no more")

    with pytest.raises(KeyError):
        lurvo.write_document(output, polygons())
    written = output.read_bytes()
    lurvo.write_document(tmp_path / "whole.xml", [rows])
    whole = (tmp_path / "whole.xml").read_bytes()
    assert len(written) == (len(whole) >> 20) << 20
    assert whole.startswith(written)


def test_not_an_iterable_is_a_type_error(tmp_path):
    with pytest.raises(TypeError):
        lurvo.write_document(tmp_path / "x.xml", 5)


def test_an_output_that_cannot_be_created(tmp_path):
    (tmp_path / "dir.xml").mkdir()
    for path, exception, number in (
        (tmp_path / "dir.xml", IsADirectoryError, errno.EISDIR),
        (tmp_path / "missing" / "x.xml", FileNotFoundError, errno.ENOENT),
    ):
        with pytest.raises(exception) as raised:
            lurvo.write_document(path, [ROWS])
        assert raised.value.errno == number
        assert raised.value.strerror == os.strerror(number)
        assert raised.value.filename == str(path)
        assert raised.value.__notes__ == [f"Could not write file {path}."]


@pytest.mark.parametrize("rows", [0, 100_000], ids=["at the end", "on the way"])
def test_a_full_disk_is_an_os_error(rows, tmp_path):
    with pytest.raises(OSError) as raised:
        lurvo.write_document("/dev/full", [np.tile(ROWS, (rows, 1)), ROWS])
    assert raised.value.errno == errno.ENOSPC
    assert raised.value.strerror == os.strerror(errno.ENOSPC)
    assert raised.value.filename == "/dev/full"
    assert raised.value.__notes__ == ["Could not write file /dev/full."]


def test_bytes_paths_name_the_file_as_bytes(tmp_path):
    path = bytes(tmp_path / "dir.xml")
    (tmp_path / "dir.xml").mkdir()
    with pytest.raises(IsADirectoryError) as raised:
        lurvo.write_document(path, [])
    assert raised.value.filename == path
