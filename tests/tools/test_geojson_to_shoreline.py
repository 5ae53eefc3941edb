"""Tests for tools/geojson_to_shoreline.py: small documents in, shoreline bytes out.

Memory, measured by hand (the file is not committed): world-atlas 2.0.2's land-10m.json,
3 086 715 bytes, converts to 3 385 248 bytes with a peak resident size of 217 216 to 218 044
KiB in four runs (GNU time's %M), 72 times the input; under tracemalloc the parsed document
takes 16.7 times the input and the conversion peaks at 60 times. The tool's header states
these figures.
"""

import contextlib
import decimal
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(ROOT, "tools", "geojson_to_shoreline.py")
sys.path.insert(0, os.path.dirname(TOOL))
import geojson_to_shoreline as tool  # noqa: E402


def parse(text):
    """A document as the tool reads it from a file: non-integers as exact decimals."""
    return json.loads(text, parse_float=decimal.Decimal)


def read_shoreline(data):
    """(header fields, [(lon, lat), ...]) per polygon of a shoreline file."""
    polygons = []
    offset = 0
    while offset + 36 <= len(data):
        header = struct.unpack_from(">ii6ihh", data, offset)
        offset += 36
        points = [struct.unpack_from(">ii", data, offset + 8 * i) for i in range(header[1])]
        offset += 8 * header[1]
        polygons.append((header, points))
    assert offset == len(data), "trailing bytes"
    return polygons


def polygon_geojson(*rings):
    return json.dumps({"type": "Polygon", "coordinates": [list(ring) for ring in rings]})


class ShorelineBytes(unittest.TestCase):
    def test_one_triangle_gives_header_and_points_big_endian(self):
        document = parse(polygon_geojson([[1.5, -2.25], [10, 20.000001], [-0.5, 3], [1.5, -2.25]]))
        expected = bytes.fromhex(
            "00000001"  # polygon_id 1
            "00000003"  # point_count 3: the closing repeat is dropped
            "FFF85EE0"  # west  -500000
            "00989680"  # east  10000000
            "FFDDAAF0"  # south -2250000
            "01312D01"  # north 20000001
            "00000000"  # source polygon 0
            "00000000"  # ring 0, the outer one
            "0000"  # wrap_flag 0
            "0000"  # attribute_short 0
            "0016E360 FFDDAAF0"  # 1.5, -2.25
            "00989680 01312D01"  # 10, 20.000001
            "FFF85EE0 002DC6C0"  # -0.5, 3
        )
        self.assertEqual(tool.convert(document), expected)

    def test_coordinates_round_to_nearest_millionth_halves_away_from_zero(self):
        cases = [
            ("12.3456785", 12345679),
            ("-12.3456785", -12345679),
            ("12.34567849999", 12345678),
            ("0.0000004", 0),
            ("-0.0000005", -1),
            ("180", 180000000),
            ("1e-6", 1),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(tool.to_micro_degrees(decimal.Decimal(text)), expected)

    def test_documents_without_a_polygon_are_refused(self):
        for text in (
            '{"type": "FeatureCollection", "features": []}',
            '{"type": "LineString", "coordinates": [[0, 0], [1, 1]]}',
            '{"type": "Polygon", "coordinates": []}',
            '{"type": "Topology", "objects": {}, "arcs": []}',
        ):
            with self.subTest(text):
                with self.assertRaisesRegex(tool.InputError, "no Polygon or MultiPolygon"):
                    tool.convert(parse(text))


class RingsAndPolygons(unittest.TestCase):
    def test_every_ring_is_a_polygon_numbered_in_order_with_its_source_indices(self):
        outer = [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]]
        hole = [[1, 1], [1, 2], [2, 2], [1, 1]]
        island = [[10, 10], [11, 10], [11, 11], [10, 10]]
        document = parse(
            json.dumps(
                {
                    "type": "FeatureCollection",
                    "features": [
                        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [5, 5]}},
                        {"type": "Feature", "geometry": None},
                        {
                            "type": "Feature",
                            "geometry": {
                                "type": "MultiPolygon",
                                "coordinates": [[outer, hole], [island]],
                            },
                        },
                        {
                            "type": "Feature",
                            "geometry": {"type": "LineString", "coordinates": outer},
                        },
                    ],
                }
            )
        )
        polygons = read_shoreline(tool.convert(document))
        # (polygon_id, point_count, source polygon, ring in polygon)
        summary = [(h[0], h[1], h[6], h[7]) for h, _ in polygons]
        self.assertEqual(summary, [(1, 4, 0, 0), (2, 3, 0, 1), (3, 3, 1, 0)])

    def test_repeated_vertices_are_dropped(self):
        ring = [[0, 0], [0, 0], [1, 0], [1, 0.0000001], [1, 1], [0, 0]]
        ((_, points),) = read_shoreline(tool.convert(parse(polygon_geojson(ring))))
        # 0.0000001 rounds to zero, so that vertex repeats (1, 0) as stored.
        self.assertEqual(points, [(0, 0), (1000000, 0), (1000000, 1000000)])


class Antimeridian(unittest.TestCase):
    def test_wrap_flag_and_stored_longitudes(self):
        cases = [
            # name, ring (degrees), expected longitudes (millionths), wrap_flag
            ("stays west of 180", [[170, 0], [179, 0], [179, 1]], [170, 179, 179], 0),
            (
                "crosses eastward",
                [[170, 0], [-170, 0], [-170, 1], [170, 1]],
                [170, 190, 190, 170],
                1,
            ),
            ("crosses westward", [[-175, 0], [175, 0], [175, 1]], [185, 175, 175], 1),
            ("touches 180 from the west", [[179, 0], [180, 0], [180, 1]], [179, 180, 180], 0),
            ("stored east of 180 already", [[179, 0], [181, 0], [181, 1]], [179, 181, 181], 1),
        ]
        for name, ring, longitudes, wrap_flag in cases:
            with self.subTest(name):
                closed = ring + ring[:1]
                ((header, points),) = read_shoreline(tool.convert(parse(polygon_geojson(closed))))
                self.assertEqual([lon for lon, _ in points], [d * 1000000 for d in longitudes])
                self.assertEqual(header[8], wrap_flag)
                self.assertEqual(
                    header[2:4], (min(longitudes) * 1000000, max(longitudes) * 1000000)
                )

    def test_ring_round_a_pole_is_stored_as_given(self):
        # The step from 170 to -170 crosses the antimeridian, and nothing steps back.
        ring = [[-170, -80], [-60, -75], [60, -78], [170, -80], [-170, -80]]
        ((header, points),) = read_shoreline(tool.convert(parse(polygon_geojson(ring))))
        self.assertEqual(
            points,
            [
                (-170000000, -80000000),
                (-60000000, -75000000),
                (60000000, -78000000),
                (170000000, -80000000),
            ],
        )
        self.assertEqual(header[8], 0)


class TopoJson(unittest.TestCase):
    # Two arcs that close one ring when the second is walked backwards (~1 == -2), quantized:
    # positions are scale * (running sum of steps) + translate.
    QUANTIZED = """{
        "type": "Topology",
        "transform": {"scale": [0.5, 0.25], "translate": [-10, 20]},
        "objects": {
            "land": {"type": "GeometryCollection", "geometries": [
                {"type": "Polygon", "arcs": [[0, -2]]},
                {"type": "LineString", "arcs": [0]}
            ]},
            "other": {"type": "MultiPolygon", "arcs": [[[2]]]}
        },
        "arcs": [
            [[0, 0], [4, 0], [0, 4]],
            [[0, 0], [0, 4], [4, 0]],
            [[2, 2], [1, 0], [0, 1], [-1, -1]]
        ]
    }"""

    def test_quantized_delta_arcs_and_reversed_arc_indices(self):
        polygons = read_shoreline(tool.convert(parse(self.QUANTIZED), ["land"]))
        self.assertEqual(len(polygons), 1)
        _, points = polygons[0]
        # Arc 0: (-10, 20) (-8, 20) (-8, 21); arc 1 reversed: (-8, 21) (-10, 21) (-10, 20).
        self.assertEqual(
            points,
            [
                (-10000000, 20000000),
                (-8000000, 20000000),
                (-8000000, 21000000),
                (-10000000, 21000000),
            ],
        )

    def test_several_objects_only_when_named_and_in_the_order_named(self):
        with self.assertRaisesRegex(tool.ObjectNotChosen, r"2 objects \(land, other\)"):
            tool.convert(parse(self.QUANTIZED))
        polygons = read_shoreline(tool.convert(parse(self.QUANTIZED), ["other", "land"]))
        # (polygon_id, source polygon index, first vertex): "other" first, then "land".
        self.assertEqual(
            [(h[0], h[6], points[0]) for h, points in polygons],
            [(1, 0, (-9000000, 20500000)), (2, 1, (-10000000, 20000000))],
        )
        self.assertEqual(
            polygons[0][1], [(-9000000, 20500000), (-8500000, 20500000), (-8500000, 20750000)]
        )

    def test_a_single_object_needs_no_name(self):
        single = parse(self.QUANTIZED)
        del single["objects"]["other"]
        self.assertEqual(tool.convert(single), tool.convert(parse(self.QUANTIZED), ["land"]))

    def test_unquantized_arcs_are_absolute(self):
        topology = parse(
            '{"type": "Topology", "objects": {"a": {"type": "Polygon", "arcs": [[0]]}},'
            ' "arcs": [[[1.25, 2], [3, 2], [3, 4], [1.25, 2]]]}'
        )
        ((_, points),) = read_shoreline(tool.convert(topology))
        self.assertEqual(points, [(1250000, 2000000), (3000000, 2000000), (3000000, 4000000)])

    def test_faulty_documents_are_refused(self):
        cases = [
            ("arc index out of range", self.QUANTIZED.replace("[[0, -2]]", "[[0, 5]]"), ["land"]),
            ("unknown object", self.QUANTIZED, ["sea"]),
            ("not a geometry", '["a list"]', []),
            (
                "coordinate beyond 32 bits",
                polygon_geojson([[3000, 0], [0, 1], [1, 1], [3000, 0]]),
                [],
            ),
        ]
        for name, text, objects in cases:
            with self.subTest(name):
                with self.assertRaises(tool.InputError):
                    tool.convert(parse(text), objects)


class CommandLine(unittest.TestCase):
    def test_writes_the_file_and_reports_failures_with_status_1(self):
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "in.json")
            target = os.path.join(directory, "out.b")
            with open(source, "w", encoding="utf-8") as handle:
                handle.write(polygon_geojson([[0, 0], [1, 0], [1, 1], [0, 0]]))
            self.assertEqual(tool.main([source, target]), 0)
            with open(target, "rb") as handle:
                self.assertEqual(len(handle.read()), 36 + 3 * 8)

            errors = io.StringIO()
            with contextlib.redirect_stderr(errors):
                status = tool.main([os.path.join(directory, "missing.json"), target])
            self.assertEqual(status, 1)
            self.assertIn("missing.json", errors.getvalue())

    def run_tool(self, directory, *arguments):
        """The tool started by its path, as a user runs it, in `directory`."""
        return subprocess.run(
            [TOOL, *arguments],
            cwd=directory,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            check=False,
        )

    def test_refusals_say_why_in_one_line_and_write_nothing(self):
        with open(os.path.join(ROOT, "data", "land-110m.b"), "rb") as handle:
            shoreline_bytes = handle.read()
        cases = [
            # name, input bytes, expected status, words the message must hold
            (
                "several objects",
                TopoJson.QUANTIZED.encode(),
                2,
                ["2 objects", "land, other", "--object"],
            ),
            ("a shoreline file", shoreline_bytes, 1, ["not JSON text"]),
            (
                "cut-off JSON",
                b'{"type": "Polygon", "coordinates": [[[0, 0], [1',
                1,
                ["not JSON text"],
            ),
            ("Latin-1 text", '{"name": "K\u00f8ge"}'.encode("latin-1"), 1, ["not UTF-8"]),
            ("no polygon", b'{"type": "FeatureCollection", "features": []}', 1, ["no Polygon"]),
        ]
        for name, data, status, words in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "in.json"), "wb") as handle:
                    handle.write(data)
                result = self.run_tool(directory, "in.json", "out.b")
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stdout, "")
                self.assertRegex(result.stderr, r"\Ageojson_to_shoreline: in\.json: [^\n]+\n\Z")
                for word in words:
                    self.assertIn(word, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(directory, "out.b")))

    def test_a_refusal_leaves_an_existing_output_as_it_was(self):
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "in.json"), "w", encoding="utf-8") as handle:
                handle.write(TopoJson.QUANTIZED)
            with open(os.path.join(directory, "out.b"), "wb") as handle:
                handle.write(b"old contents")
            self.assertEqual(self.run_tool(directory, "in.json", "out.b").returncode, 2)
            with open(os.path.join(directory, "out.b"), "rb") as handle:
                self.assertEqual(handle.read(), b"old contents")

            result = self.run_tool(directory, "--object", "land", "in.json", "out.b")
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            with open(os.path.join(directory, "out.b"), "rb") as handle:
                self.assertEqual(handle.read(), tool.convert(parse(TopoJson.QUANTIZED), ["land"]))


if __name__ == "__main__":
    unittest.main()
