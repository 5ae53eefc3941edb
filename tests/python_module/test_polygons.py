"""iter_polygons and read_polygons against an independent reading of the file's bytes: every
header field, the east limit, the vertices; counts of no points; a file that ends inside a
header, warned of and counted; peak memory on a file of 10^7 vertices; the file closed when the
reader is; two threads at once; a polygon's unpacking, equality and pickling."""

import errno
import os
import pickle
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

import lurvo
from conftest import header_bytes, make_shoreline, polygon_bytes, stored_polygons

INPUTS = ["land-110m.b", "land-50m.b", "synthetic_islands.b", "generated", "extreme"]


def assert_polygons_match(polygons, data: bytes) -> None:
    stored, cut = stored_polygons(data)
    assert not cut
    assert len(polygons) == len(stored)
    for index, (polygon, expected) in enumerate(zip(polygons, stored)):
        assert (
            polygon.polygon_id,
            polygon.point_count,
            polygon.attributes,
            polygon.wrap_flag,
            polygon.attribute_short,
            polygon.east_limit,
        ) == (
            expected.polygon_id,
            expected.point_count,
            expected.attributes,
            expected.wrap_flag,
            expected.attribute_short,
            lurvo.FIRST_EAST_LIMIT if index == 0 else lurvo.LATER_EAST_LIMIT,
        )
        points = np.array(expected.points, dtype=np.int32).reshape(-1, 2)
        for array in (polygon.longitudes, polygon.latitudes):
            assert array.dtype == np.int32 and array.ndim == 1
        np.testing.assert_array_equal(polygon.longitudes, points[:, 0])
        np.testing.assert_array_equal(polygon.latitudes, points[:, 1])


@pytest.mark.parametrize("name", INPUTS)
def test_every_field_of_every_polygon(name, inputs):
    assert_polygons_match(lurvo.read_polygons(inputs[name]), inputs[name].read_bytes())


# Files made here, each with something a reader can get wrong.
FILES = {
    "empty file": b"",
    "a remainder shorter than a header": polygon_bytes(3, [(1, 1)]) + b"\x01" * 35,
    "no points, negative counts": header_bytes(1, 0)
    + header_bytes(2, -1)
    + header_bytes(3, -(2**31))
    + polygon_bytes(4, [(-(2**31), 2**31 - 1)]),
    "signed fields at their limits": b"".join(
        [
            polygon_bytes(-(2**31), [(2**31 - 1, -(2**31))], wrap_flag=-1),
            bytes.fromhex("7fffffff 00000000 80000000 7fffffff ffffffff 00000001 00000000 0000ffff")
            + bytes.fromhex("8000 7fff"),
        ]
    ),
    "a polygon of more points than the reader takes at once": polygon_bytes(
        7, [(i, -i) for i in range(300_001)], wrap_flag=1
    ),
}


@pytest.mark.parametrize("name", FILES)
def test_files_made_here(name, tmp_path):
    path = tmp_path / "made.b"
    path.write_bytes(FILES[name])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        polygons = lurvo.read_polygons(path)
    assert_polygons_match(polygons, FILES[name])
    trailing = name == "a remainder shorter than a header"
    assert [w.category for w in caught] == ([lurvo.TrailingBytesWarning] if trailing else [])


def test_a_file_that_ends_inside_a_header_is_warned_of_and_counted(tmp_path, inputs):
    data = inputs["land-110m.b"].read_bytes()[:1000]
    whole, cut = stored_polygons(data)
    trailing = len(data) - sum(36 + 8 * len(p.points) for p in whole)
    assert not cut and 0 < trailing < 36  # the first 1000 bytes end inside a header
    path = tmp_path / "cut.b"
    path.write_bytes(data)
    reader = lurvo.iter_polygons(path)
    assert (reader.polygon_count, reader.point_count, reader.trailing_bytes) == (0, 0, 0)
    with pytest.warns(lurvo.TrailingBytesWarning, match=f"{trailing} bytes after") as caught:
        polygons = list(reader)
    assert str(caught[0].message).startswith(f"{path}: ")
    assert caught[0].filename == __file__  # the caller's line, not the module's
    assert (reader.polygon_count, reader.point_count, reader.trailing_bytes) == (
        len(whole),
        sum(len(p.points) for p in whole),
        trailing,
    )
    assert_polygons_match(polygons, data[: len(data) - trailing])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert list(reader) == []  # warned once, at the end
    with pytest.warns(lurvo.TrailingBytesWarning, match=f"{trailing} bytes after") as caught:
        assert lurvo.read_polygons(path) == polygons
    assert caught[0].filename == __file__
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a whole file gives no warning
        whole_file = lurvo.iter_polygons(inputs["land-110m.b"])
        assert len(list(whole_file)) == whole_file.polygon_count
    assert whole_file.trailing_bytes == 0


def test_a_count_of_no_points_gives_empty_arrays_and_keeps_the_count(tmp_path):
    path = tmp_path / "counts.b"
    path.write_bytes(FILES["no points, negative counts"])
    polygons = lurvo.read_polygons(path)
    assert [p.point_count for p in polygons] == [0, -1, -(2**31), 1]
    assert [len(p.longitudes) for p in polygons] == [0, 0, 0, 1]


def test_it_is_an_iterator_that_opens_at_once(tmp_path, inputs):
    polygons = lurvo.iter_polygons(inputs["land-110m.b"])
    assert isinstance(polygons, lurvo.PolygonReader) and iter(polygons) is polygons
    with pytest.raises(FileNotFoundError) as raised:
        lurvo.iter_polygons(tmp_path / "missing.b")
    assert raised.value.strerror == os.strerror(errno.ENOENT)
    assert raised.value.__notes__ == [f"Could not find file {tmp_path / 'missing.b'}."]


def descriptors_of(path) -> int:
    """How many of this process's descriptors have path open."""
    count = 0
    for name in os.listdir("/proc/self/fd"):
        try:
            count += os.readlink(f"/proc/self/fd/{name}") == str(path)
        except FileNotFoundError:  # the listing's own descriptor, closed by now
            pass
    return count


def test_the_file_is_closed_at_the_end_and_when_the_reader_is(inputs):
    path = inputs["land-50m.b"].resolve()
    polygons = lurvo.iter_polygons(path)
    assert descriptors_of(path) == 1
    next(polygons)
    polygons.close()
    assert descriptors_of(path) == 0
    assert list(polygons) == [] and polygons.polygon_count == 1
    polygons = lurvo.iter_polygons(path)
    assert len(list(polygons)) > 0
    assert descriptors_of(path) == 0


def test_a_cut_point_list_raises_after_the_whole_polygons(tmp_path):
    data = polygon_bytes(1, [(1, 2)]) + polygon_bytes(2, [(3, 4), (5, 6)]) + header_bytes(9, 4)
    path = tmp_path / "cut.b"
    path.write_bytes(data + bytes(8 * 2 + 7))
    polygons = lurvo.iter_polygons(path)
    assert [next(polygons).polygon_id, next(polygons).polygon_id] == [1, 2]
    with pytest.raises(lurvo.ShorelineReadError) as raised:
        next(polygons)
    error = raised.value
    assert (error.polygon_id, error.point_index, error.path) == (9, 2, str(path))
    assert str(error) == f"Error reading file {path} for polygon 9, point 2."
    assert isinstance(error, lurvo.Error)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # the cut record's bytes are no trailing bytes
        assert list(polygons) == []
    assert polygons.trailing_bytes == 0


# Measured in a process of its own: the growth of the peak resident size from just before the
# first polygon to after the last.
PEAK_SCRIPT = """
import resource, sys
import lurvo
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
vertices = sum(len(p.longitudes) for p in lurvo.iter_polygons(sys.argv[1]))
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(vertices, (after - before) * 1024)
"""


def peak_growth(path) -> tuple[int, int]:
    completed = subprocess.run(
        [sys.executable, "-B", "-c", PEAK_SCRIPT, str(path)],
        capture_output=True,
        check=True,
        text=True,
        timeout=300,
    )
    vertices, growth = completed.stdout.split()
    return int(vertices), int(growth)


def test_memory_stays_that_of_one_polygon_on_ten_million_vertices(tmp_path):
    path = make_shoreline(tmp_path / "large.b", 10_000_000, 3)
    vertices, growth = peak_growth(path)
    assert vertices == 10_000_000
    assert growth < 64 << 20


def test_a_huge_count_is_not_taken_at_its_word(tmp_path):
    # 2^31 - 1 points announced, 100 there: no 16 GiB reserved, and the cut reported.
    path = tmp_path / "claim.b"
    path.write_bytes(header_bytes(5, 2**31 - 1) + bytes(8 * 100))
    script = PEAK_SCRIPT.replace("vertices = ", "try:\n    vertices = ").replace(
        "\nafter", "\nexcept lurvo.ShorelineReadError as e:\n    vertices = e.point_index\nafter"
    )
    completed = subprocess.run(
        [sys.executable, "-B", "-c", script, str(path)], capture_output=True, text=True, check=True
    )
    point_index, growth = map(int, completed.stdout.split())
    assert point_index == 100
    assert growth < 64 << 20


def test_two_threads_at_once_read_the_same_arrays(inputs):
    path = inputs["generated"]
    alone = lurvo.read_polygons(path)
    results = [None, None]
    start = threading.Barrier(2)

    def read(slot: int) -> None:
        start.wait()
        results[slot] = lurvo.read_polygons(path)

    threads = [threading.Thread(target=read, args=(slot,)) for slot in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for result in results:
        assert len(result) == len(alone)
        for a, b in zip(result, alone):
            assert (a.polygon_id, a.east_limit) == (b.polygon_id, b.east_limit)
            np.testing.assert_array_equal(a.longitudes, b.longitudes)
            np.testing.assert_array_equal(a.latitudes, b.latitudes)


def test_a_polygon_shows_its_fields(inputs):
    first = next(lurvo.iter_polygons(inputs["land-110m.b"]))
    text = repr(first)
    assert text.startswith(f"Polygon(polygon_id={first.polygon_id}, point_count=")
    assert f"east_limit={lurvo.FIRST_EAST_LIMIT}" in text


def test_a_polygon_unpacks_and_equals_a_polygon_of_the_same_fields_and_vertices(inputs):
    first, second = lurvo.read_polygons(inputs["land-110m.b"])[:2]
    (polygon_id, point_count, attributes, wrap_flag, attribute_short, east_limit, lon, lat) = first
    assert (polygon_id, point_count, attributes, wrap_flag, attribute_short, east_limit) == (
        first.polygon_id,
        first.point_count,
        first.attributes,
        first.wrap_flag,
        first.attribute_short,
        lurvo.FIRST_EAST_LIMIT,
    )
    assert lon is first.longitudes and lat is first.latitudes and len(lon) > 1
    again = next(lurvo.iter_polygons(inputs["land-110m.b"]))
    assert again == first and not again != first  # arrays by value, not by identity
    assert pickle.loads(pickle.dumps(first)) == first
    assert first != second
    moved = lon.copy()
    moved[-1] += 1
    assert first._replace(longitudes=moved) != first  # one vertex differs
    assert first._replace(east_limit=lurvo.LATER_EAST_LIMIT) != first
    assert first != "a polygon"
    with pytest.raises(TypeError):
        hash(first)
