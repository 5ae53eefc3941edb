"""Tests for tools/render_svg.py: a small shoreline document in, an SVG globe out."""

import contextlib
import io
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

TOOLS = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
sys.path.insert(0, TOOLS)
import render_svg as tool  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
SIZE = 404  # globe radius 200 user units, centre (202, 202)
CENTRE = SIZE / 2
RADIUS = SIZE / 2 - 2


def ring(lon, lat, radius, count):
    """A small circle of `count` vertices around (lon, lat), counterclockwise from east."""
    points = []
    for k in range(count):
        angle = 2 * math.pi * k / count
        points.append((lon + radius * math.cos(angle), lat + radius * math.sin(angle)))
    return points


def document(*polygons):
    """A shoreline document as lurvo writes it: five decimals, CRLF, no final line end."""
    lines = ['<?xml version="1.0" encoding="iso-8859-1"?>', "<shorelinedata>"]
    for polygon in polygons:
        lines.append("<polygon>")
        for lon, lat in polygon:
            x, y, z = tool.unit_vector(lon, lat)
            lines.append(f'<point x="{x:.5f}" y="{y:.5f}" z="{z:.5f}"/>')
        lines.append("</polygon>")
    lines.append("</shorelinedata>")
    return "\r\n".join(lines).encode("iso-8859-1")


# Four vertices 5 degrees east, north, west and south of the view centre (0, 0).
NEAR_DIAMOND = [(5, 0), (0, 5), (-5, 0), (0, -5)]
FAR_SQUARE = ring(180, 0, 10, 8)
# Centred on the horizon of the view from (0, 0): half of it faces the viewer.
ON_HORIZON = ring(90, 0, 20, 36)


def densified(corners, step=5):
    """The closed outline through `corners` (lon, lat) with a vertex every `step` degrees."""
    points = []
    for (lon0, lat0), (lon1, lat1) in zip(corners, corners[1:] + corners[:1]):
        count = max(1, round(max(abs(lon1 - lon0), abs(lat1 - lat0)) / step))
        points += [
            (lon0 + (lon1 - lon0) * k / count, lat0 + (lat1 - lat0) * k / count)
            for k in range(count)
        ]
    return points


# A C shape on the far side (lon 110 to 150) whose two arms reach across the horizon (lon 90)
# to lon 60: seen from (0, 0) it shows as two separate pieces.
TWO_ARMS = densified(
    [(150, -40), (150, 40), (60, 40), (60, 25), (110, 25), (110, -25), (60, -25), (60, -40)]
)


def arc_centre(start, end, radius, large_arc, sweep):
    """The centre of an SVG arc command with equal radii, by the endpoint-to-centre
    conversion of the SVG implementation notes."""
    half_x, half_y = (start[0] - end[0]) / 2, (start[1] - end[1]) / 2
    square = half_x**2 + half_y**2
    factor = math.sqrt(max(0.0, (radius**2 - square) / square))
    if large_arc == sweep:
        factor = -factor
    return (factor * half_y + (start[0] + end[0]) / 2, -factor * half_x + (start[1] + end[1]) / 2)


def render(polygons, lon=0.0, lat=0.0, back="faint"):
    with tempfile.TemporaryDirectory() as directory:
        source = os.path.join(directory, "output.xml")
        target = os.path.join(directory, "globe.svg")
        with open(source, "wb") as handle:
            handle.write(document(*polygons))
        status = tool.main(
            [
                source,
                "-o",
                target,
                "--size",
                str(SIZE),
                "--lon",
                str(lon),
                "--lat",
                str(lat),
                "--back",
                back,
            ]
        )
        assert status == 0
        with open(target, encoding="utf-8") as handle:
            return ElementTree.fromstring(handle.read())


def path_of(svg, css_class):
    paths = [p for p in svg.iter(f"{SVG}path") if p.get("class") == css_class]
    return paths[0] if paths else None


def subpaths(path):
    return [s for s in re.split(r"(?=M)", path.get("d")) if s.strip()]


def coordinates(subpath):
    """The end point of every M, L and A command (an arc's radii and flags come first)."""
    points = []
    for _, arguments in re.findall(r"([MLA])([^MLAZ]*)", subpath):
        x, y = arguments.split()[-1].split(",")
        points.append((float(x), float(y)))
    return points


class Document(unittest.TestCase):
    def test_svg_is_well_formed_with_sea_land_and_rim(self):
        svg = render([NEAR_DIAMOND, FAR_SQUARE])
        self.assertEqual(svg.tag, f"{SVG}svg")
        self.assertEqual((svg.get("width"), svg.get("height")), (str(SIZE), str(SIZE)))
        circles = {c.get("class"): c for c in svg.iter(f"{SVG}circle")}
        self.assertEqual(set(circles), {"veil", "rim"})
        self.assertEqual(float(circles["rim"].get("r")), RADIUS)
        for css_class in ("back", "graticule", "front"):
            self.assertIsNotNone(path_of(svg, css_class), css_class)
        self.assertEqual(path_of(svg, "front").get("fill-rule"), "evenodd")

    def test_hidden_back_side_draws_no_far_polygon(self):
        svg = render([NEAR_DIAMOND, FAR_SQUARE], back="hidden")
        self.assertIsNone(path_of(svg, "back"))
        self.assertEqual({c.get("class") for c in svg.iter(f"{SVG}circle")}, {"sea", "rim"})
        self.assertEqual(len(subpaths(path_of(svg, "front"))), 1)

    def test_each_polygon_is_a_closed_subpath_on_each_side_it_reaches(self):
        svg = render([NEAR_DIAMOND, FAR_SQUARE, ON_HORIZON])
        for css_class in ("front", "back"):
            with self.subTest(css_class):
                parts = subpaths(path_of(svg, css_class))
                self.assertEqual(len(parts), 2)
                self.assertTrue(all(p.rstrip().endswith("Z") for p in parts))
                # The polygon across the horizon is bounded there by the rim.
                self.assertEqual(sum("A" in p for p in parts), 1)


class Projection(unittest.TestCase):
    def test_vertices_appear_where_the_orthographic_view_puts_them(self):
        svg = render([NEAR_DIAMOND])
        (diamond,) = subpaths(path_of(svg, "front"))
        offset = RADIUS * math.sin(math.radians(5))
        # East to the right, north up (SVG's y grows downward).
        expected = [
            (CENTRE + offset, CENTRE),
            (CENTRE, CENTRE - offset),
            (CENTRE - offset, CENTRE),
            (CENTRE, CENTRE + offset),
        ]
        drawn = coordinates(diamond)
        for want in expected:
            self.assertTrue(
                any(math.dist(want, got) < 0.2 for got in drawn), f"{want} not among {drawn}"
            )

    def test_view_direction_moves_the_polygon_to_the_centre(self):
        svg = render([FAR_SQUARE], lon=180, back="hidden")
        (square,) = subpaths(path_of(svg, "front"))
        for point in coordinates(square):
            self.assertAlmostEqual(
                math.dist(point, (CENTRE, CENTRE)), RADIUS * math.sin(math.radians(10)), delta=0.5
            )

    def test_clipped_sides_stay_within_their_half_of_the_globe(self):
        svg = render([ON_HORIZON])
        for css_class in ("front", "back"):
            with self.subTest(css_class):
                (part,) = subpaths(path_of(svg, css_class))
                points = coordinates(part)
                self.assertTrue(all(math.dist(p, (CENTRE, CENTRE)) <= RADIUS + 0.1 for p in points))
                # Either side lies east of lon 70, right of the centre; the rim stretch that
                # closes it is the short one on the right, never the long way round.
                self.assertTrue(
                    all(x >= CENTRE + RADIUS * math.cos(math.radians(20)) - 0.1 for x, _ in points)
                )

    def test_far_side_shows_the_far_polygon_seen_through_the_globe(self):
        svg = render([NEAR_DIAMOND, FAR_SQUARE])
        (square,) = subpaths(path_of(svg, "back"))
        for point in coordinates(square):
            self.assertAlmostEqual(
                math.dist(point, (CENTRE, CENTRE)), RADIUS * math.sin(math.radians(10)), delta=0.5
            )

    def test_rim_arcs_are_centred_on_the_globe(self):
        svg = render([ON_HORIZON, TWO_ARMS])
        arcs = 0
        for css_class in ("front", "back"):
            for part in subpaths(path_of(svg, css_class)):
                previous = None
                for command, arguments in re.findall(r"([MLA])([^MLAZ]*)", part):
                    end = tuple(float(v) for v in arguments.split()[-1].split(","))
                    if command == "A":
                        radii, _, flags, _ = arguments.split()
                        large_arc, sweep = (int(f) for f in flags.split(","))
                        centre = arc_centre(
                            previous, end, float(radii.split(",")[0]), large_arc, sweep
                        )
                        self.assertLess(math.dist(centre, (CENTRE, CENTRE)), 0.5, (css_class, part))
                        arcs += 1
                    previous = end
        self.assertGreater(arcs, 0)

    def test_pieces_of_one_polygon_are_closed_separately(self):
        svg = render([TWO_ARMS], back="hidden")
        arms = subpaths(path_of(svg, "front"))
        self.assertEqual(len(arms), 2)
        # One arm wholly above the equator, one wholly below (north is up: smaller y).
        spans = sorted(
            (min(ys), max(ys)) for ys in ([y for _, y in coordinates(arm)] for arm in arms)
        )
        self.assertLess(spans[0][1], CENTRE)
        self.assertGreater(spans[1][0], CENTRE)


class Geometry(unittest.TestCase):
    def test_inside_is_the_smaller_side_whatever_the_ring_direction(self):
        # The parallel at 80 degrees north, eastward: counterclockwise seen from above the pole.
        counterclockwise = [tool.unit_vector(lon, 80) for lon in range(0, 360, 5)]
        clockwise = counterclockwise[::-1]
        cap = 2 * math.pi * (1 - math.cos(math.radians(10)))
        self.assertAlmostEqual(tool.left_side_area(counterclockwise), cap, delta=cap * 0.01)
        self.assertAlmostEqual(tool.left_side_area(clockwise), 4 * math.pi - cap, delta=cap * 0.01)
        self.assertEqual(tool.inside_on_left(clockwise), counterclockwise)
        self.assertEqual(tool.inside_on_left(counterclockwise), counterclockwise)

    def test_clip_keeps_near_side_and_joins_it_along_the_horizon(self):
        toward = (1.0, 0.0, 0.0)
        points = tool.inside_on_left(
            [tool.unit_vector(lon, lat) for lon, lat in ring(90, 0, 20, 36)]
        )
        (loop,) = tool.clip_to_hemisphere(points, toward)
        self.assertEqual([kind for kind, _ in loop].count("horizon"), 1)
        self.assertTrue(all(tool.dot(p, toward) >= -1e-12 for _, p in loop))
        self.assertEqual(tool.clip_to_hemisphere(points, (0.0, -1.0, 0.0)), [])


class CommandLine(unittest.TestCase):
    def test_unreadable_documents_end_with_status_1(self):
        with tempfile.TemporaryDirectory() as directory:
            broken = os.path.join(directory, "broken.xml")
            with open(broken, "wb") as handle:
                handle.write(b"<shorelinedata><polygon>")
            for source in (broken, os.path.join(directory, "missing.xml")):
                with self.subTest(source=os.path.basename(source)):
                    errors = io.StringIO()
                    with contextlib.redirect_stderr(errors):
                        status = tool.main([source, "-o", os.path.join(directory, "out.svg")])
                    self.assertEqual(status, 1)
                    self.assertIn(os.path.basename(source), errors.getvalue())

    def test_runs_by_its_path_on_output_xml_of_the_current_directory(self):
        # As a user starts it: the file itself executed, its interpreter named by its first line.
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "output.xml"), "wb") as handle:
                handle.write(document(NEAR_DIAMOND))
            result = subprocess.run(
                [os.path.join(TOOLS, "render_svg.py"), "--lon", "10"],
                cwd=directory,
                stdin=subprocess.DEVNULL,
                capture_output=True,
                check=False,
            )
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        svg = ElementTree.fromstring(result.stdout)
        self.assertIsNotNone(path_of(svg, "front"))


if __name__ == "__main__":
    unittest.main()
