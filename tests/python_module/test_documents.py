"""The module's documents against the program's output.xml, byte for byte: convert on each
input, write_document of the read polygons' unit vectors, and each point line as
format_coordinates spells unit_vectors' components."""

import fcntl
import os
import pathlib
import re
import struct
import warnings

import numpy as np
import pytest

import lurvo

F_OFD_SETLK = 37  # Linux's lock of an open file, the one lurvo takes
INPUTS = ["land-110m.b", "land-50m.b", "synthetic_islands.b", "generated", "extreme"]
POINT_LINE = re.compile(rb'<point x="([^"]*)" y="([^"]*)" z="([^"]*)"/>')


def vectors_of(polygon: lurvo.Polygon) -> np.ndarray:
    return lurvo.unit_vectors(
        polygon.longitudes, polygon.latitudes, polygon.wrap_flag, polygon.east_limit
    )


@pytest.mark.parametrize("name", INPUTS)
def test_convert_writes_the_programs_document(name, inputs, documents, tmp_path):
    output = tmp_path / "converted.xml"
    lurvo.convert(str(inputs[name]), str(output))
    assert output.read_bytes() == documents[name]


def test_convert_counts_what_it_converted(inputs, documents, tmp_path):
    for name in ("land-110m.b", "generated"):
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # a whole file gives no warning
            result = lurvo.convert(inputs[name], tmp_path / "counted.xml")
        assert result == lurvo.ConversionResult(
            documents[name].count(b"<polygon>"), documents[name].count(b"<point "), 0
        )


@pytest.mark.parametrize("extra", [1, 35])
def test_bytes_after_the_last_whole_polygon_warn_and_are_counted(extra, inputs, tmp_path):
    cut = tmp_path / "cut.b"
    cut.write_bytes(inputs["land-110m.b"].read_bytes() + b"\x07" * extra)
    with pytest.warns(lurvo.TrailingBytesWarning, match=f"{extra} bytes after") as caught:
        result = lurvo.convert(cut, tmp_path / "cut.xml")
    assert issubclass(lurvo.TrailingBytesWarning, UserWarning)
    assert caught[0].filename == __file__  # the caller's line, not the module's
    assert result.trailing_bytes == extra
    assert (tmp_path / "cut.xml").read_bytes() == lurvo_document(inputs, tmp_path)


def lurvo_document(inputs, tmp_path) -> bytes:
    lurvo.convert(inputs["land-110m.b"], tmp_path / "whole.xml")
    return (tmp_path / "whole.xml").read_bytes()


def test_a_locked_output_is_a_blocking_io_error_and_left_alone(inputs, tmp_path):
    output = tmp_path / "held.xml"
    output.write_bytes(b"another writer's document")
    with open(output, "r+b") as held:
        fcntl.fcntl(held, F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
        with pytest.raises(BlockingIOError) as raised:
            lurvo.convert(inputs["land-110m.b"], output)
    assert raised.value.filename == str(output)
    assert raised.value.__notes__ == [f"Could not write file {output}."]
    assert output.read_bytes() == b"another writer's document"


@pytest.mark.parametrize(
    "spell", [str, os.fsencode, pathlib.Path], ids=["str", "bytes", "pathlib.Path"]
)
def test_convert_takes_every_kind_of_path(spell, inputs, documents, tmp_path):
    output = tmp_path / "f\u00e9e \u6d77\u5cb8.xml"
    lurvo.convert(spell(inputs["land-110m.b"]), spell(output))
    assert output.read_bytes() == documents["land-110m.b"]


def test_convert_replaces_an_existing_document(inputs, documents, tmp_path):
    output = tmp_path / "old.xml"
    output.write_bytes(b"x" * 3_000_000)
    lurvo.convert(inputs["synthetic_islands.b"], output)
    assert output.read_bytes() == documents["synthetic_islands.b"]


@pytest.mark.parametrize("name", INPUTS)
def test_write_document_of_the_unit_vectors_is_the_programs_document(
    name, inputs, documents, tmp_path
):
    output = tmp_path / "written.xml"
    lurvo.write_document(output, (vectors_of(p) for p in lurvo.iter_polygons(inputs[name])))
    assert output.read_bytes() == documents[name]


@pytest.mark.parametrize("name", ["land-50m.b", "extreme"])
def test_point_lines_are_format_coordinates_of_unit_vectors(name, inputs, documents):
    expected = POINT_LINE.findall(documents[name])
    vectors = np.concatenate([vectors_of(p) for p in lurvo.iter_polygons(inputs[name])])
    texts = lurvo.format_coordinates(vectors)
    assert len(texts) == 3 * len(expected)
    spelled = [tuple(t.encode() for t in texts[i : i + 3]) for i in range(0, len(texts), 3)]
    mismatches = [(i, a, b) for i, (a, b) in enumerate(zip(spelled, expected)) if a != b]
    assert mismatches == []


def test_the_document_of_no_polygon_and_of_empty_ones(tmp_path):
    output = tmp_path / "empty.xml"
    head = b'<?xml version="1.0" encoding="iso-8859-1"?>\r\n<shorelinedata>\r\n'
    lurvo.write_document(output, [])
    assert output.read_bytes() == head + b"</shorelinedata>"
    lurvo.write_document(output, [np.empty((0, 3)), [], np.empty((0, 3), dtype=np.float32)])
    assert output.read_bytes() == head + b"<polygon>\r\n</polygon>\r\n" * 3 + b"</shorelinedata>"


# Rows the writer's fast path cannot take (beyond [-1, 1], infinities, NaN, halves of the fifth
# decimal) and ones it can, in one polygon: each line must read as format_coordinates spells it.
ODD_ROWS = [
    (0.015625, -0.015625, 0.123455),
    (1.0000049, -1.0000051, 2.5),
    (float("inf"), float("-inf"), float("nan")),
    (-1e-9, -0.0, 0.999996),
    (1e300, -1e-300, 5e-324),
    (0.5, 0.5, 0.7071067811865476),
]


def test_odd_rows_are_spelled_as_format_coordinates_spells_them(tmp_path):
    rows = np.array(ODD_ROWS * 300)
    output = tmp_path / "odd.xml"
    lurvo.write_document(output, [rows, rows[:1]])
    lines = POINT_LINE.findall(output.read_bytes())
    texts = [t.encode() for t in lurvo.format_coordinates(np.concatenate([rows, rows[:1]]))]
    assert [component for line in lines for component in line] == texts


@pytest.mark.parametrize(
    "layout",
    [
        lambda v: v.astype(np.float32),
        np.asfortranarray,
        lambda v: np.repeat(v, 2, axis=0)[::2],
        lambda v: v.tolist(),
    ],
    ids=["float32 values", "Fortran order", "strided rows", "nested lists"],
)
def test_write_document_takes_any_layout_of_the_rows(layout, inputs, tmp_path):
    polygons = [vectors_of(p) for p in lurvo.read_polygons(inputs["land-110m.b"])]
    lurvo.write_document(tmp_path / "plain.xml", [layout(v) for v in polygons])
    reference = [np.ascontiguousarray(np.asarray(layout(v), dtype=np.float64)) for v in polygons]
    lurvo.write_document(tmp_path / "contiguous.xml", reference)
    assert (tmp_path / "plain.xml").read_bytes() == (tmp_path / "contiguous.xml").read_bytes()
