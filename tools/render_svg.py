#!/usr/bin/env python3
"""Draw the points of a shoreline document (output.xml) on an orthographic view of the globe.

    render_svg.py [--lon DEG] [--lat DEG] [--size PX] [--back faint|hidden] [-o OUT.svg] [XML]

The globe is seen from far away above the point (--lon, --lat), in degrees. Each polygon of
the document is clipped to the near hemisphere and drawn as closed subpaths: its edges where
they face the viewer, and the stretches of the horizon that bound it where it runs over the
edge of the globe. With --back faint (the default) the far side is clipped the same way and
shows through a translucent sea; --back hidden leaves it out. Land is filled even-odd, so a
ring that lies inside another (a lake) shows as water.

A polygon's inside is taken to be the smaller of the two regions its ring divides the sphere
into: the document does not say which side is land, and no land mass covers half the globe.

Reads the document named (default output.xml) and writes the SVG to -o (default stdout).
"""

import argparse
import math
import sys
import xml.etree.ElementTree as ElementTree

SVG_NAMESPACE = "http://www.w3.org/2000/svg"
GRATICULE_STEP_DEGREES = 30
GRATICULE_SAMPLE_DEGREES = 2
# Horizon stretches are drawn as arcs of at most a quarter turn, so that no arc command is
# ambiguous about which way round it goes.
MAX_ARC = math.pi / 2


def read_polygons(source):
    """Every polygon of the document, in order, as a list of unit vectors (x, y, z)."""
    polygons = []
    current = None
    for event, element in ElementTree.iterparse(source, events=("start", "end")):
        if element.tag == "polygon":
            if event == "start":
                current = []
            else:
                polygons.append(current)
                current = None
                element.clear()
        elif element.tag == "point" and event == "end" and current is not None:
            point = tuple(float(element.get(axis)) for axis in ("x", "y", "z"))
            # Five decimals leave a point up to 1e-5 off the sphere; directions are what count.
            length = math.sqrt(dot(point, point))
            if length > 0:
                current.append(scale(point, 1 / length))
            element.clear()
    return polygons


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def scale(a, factor):
    return (a[0] * factor, a[1] * factor, a[2] * factor)


def unit_vector(lon_degrees, lat_degrees):
    lon = math.radians(lon_degrees)
    lat = math.radians(lat_degrees)
    return (math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat))


class View:
    """The orthographic view from above (lon, lat): screen axes east and north, and the
    direction toward the viewer, all unit vectors."""

    def __init__(self, lon_degrees, lat_degrees):
        self.lon_degrees = lon_degrees
        self.lat_degrees = lat_degrees
        lon = math.radians(lon_degrees)
        lat = math.radians(lat_degrees)
        self.toward = unit_vector(lon_degrees, lat_degrees)
        self.east = (-math.sin(lon), math.cos(lon), 0.0)
        self.north = (-math.sin(lat) * math.cos(lon), -math.sin(lat) * math.sin(lon), math.cos(lat))

    def screen(self, point):
        """(u, v) in globe radii, u to the right, v up; far points land behind near ones."""
        return (dot(point, self.east), dot(point, self.north))

    def horizon_angle(self, point):
        u, v = self.screen(point)
        return math.atan2(v, u)


def left_side_area(ring):
    """The area (steradians, in [0, 4 pi)) of the region on the left of the ring's direction,
    seen from outside the sphere: the sum of the signed solid angles of the triangles from a
    reference point to each edge, taken modulo the whole sphere."""
    total = (sum(p[0] for p in ring), sum(p[1] for p in ring), sum(p[2] for p in ring))
    length = math.sqrt(dot(total, total))
    reference = scale(total, 1 / length) if length > 1e-9 else (1.0, 0.0, 0.0)
    area = 0.0
    for a, b in zip(ring, ring[1:] + ring[:1]):
        # Solid angle of the triangle (reference, a, b), signed by its orientation.
        numerator = dot(reference, cross(a, b))
        denominator = 1 + dot(reference, a) + dot(a, b) + dot(b, reference)
        area += 2 * math.atan2(numerator, denominator)
    return area % (4 * math.pi)


def inside_on_left(ring):
    """The ring, reversed if need be, so that its smaller side lies on its left."""
    return ring if left_side_area(ring) <= 2 * math.pi else ring[::-1]


def horizon_crossing(a, b, depth_a, depth_b):
    """Where the great-circle edge from a to b meets the horizon (depth zero); a and b lie
    on opposite sides. The combination has depth depth_b * depth_a - depth_a * depth_b = 0,
    and both weights have the same sign, so it lies on the edge between them."""
    p = (
        a[0] * depth_b - b[0] * depth_a,
        a[1] * depth_b - b[1] * depth_a,
        a[2] * depth_b - b[2] * depth_a,
    )
    length = math.sqrt(dot(p, p))
    if length == 0:
        return a
    return scale(p, -1 / length if depth_a > 0 else 1 / length)


def clip_to_hemisphere(ring, toward):
    """The parts of a ring (inside on its left) that lie in the hemisphere centred on
    `toward`, as closed loops. Each loop is a list of ("edge", point) and ("horizon", point)
    steps: an edge step runs straight to the point (the rings' edges are short), a horizon step
    goes along the horizon to it, turning counterclockwise about `toward`, which keeps the
    inside on the left there too."""
    depths = [dot(p, toward) for p in ring]
    if all(d > 0 for d in depths):
        return [[("edge", p) for p in ring]]
    if not any(d > 0 for d in depths):
        # All on the far side: the small inside is too (its edges stay in that hemisphere).
        return []
    start = next(i for i, d in enumerate(depths) if d <= 0)
    order = ring[start:] + ring[:start]
    order_depths = depths[start:] + depths[:start]
    runs = []  # each: [entry point, visible vertices..., exit point]
    run = None
    for i, (point, depth) in enumerate(zip(order, order_depths)):
        following = (i + 1) % len(order)
        next_point, next_depth = order[following], order_depths[following]
        if depth > 0:
            run.append(point)
            if next_depth <= 0:
                run.append(horizon_crossing(point, next_point, depth, next_depth))
                runs.append(run)
                run = None
        elif next_depth > 0:
            run = [horizon_crossing(point, next_point, depth, next_depth)]
    return join_runs_along_horizon(runs, toward)


def join_runs_along_horizon(runs, toward):
    """Closes the visible runs into loops: from each run's exit, counterclockwise along the
    horizon to the nearest entry of any run, until a loop comes back to where it began."""
    reference = (0.0, 0.0, 1.0) if abs(toward[2]) < 0.9 else (1.0, 0.0, 0.0)
    east = cross(reference, toward)
    east = scale(east, 1 / math.sqrt(dot(east, east)))
    north = cross(toward, east)

    def angle(point):
        return math.atan2(dot(point, north), dot(point, east))

    entry_angles = [angle(run[0]) for run in runs]
    unused = set(range(len(runs)))
    loops = []
    while unused:
        current = min(unused)
        loop = [("edge", runs[current][0])]
        while current in unused:
            unused.discard(current)
            loop.extend(("edge", p) for p in runs[current][1:])
            exit_angle = angle(runs[current][-1])
            current = min(range(len(runs)), key=lambda j: (entry_angles[j] - exit_angle) % math.tau)
            loop.append(("horizon", runs[current][0]))
        loops.append(loop)
    return loops


class Canvas:
    """Screen radii to SVG user units: the globe fills the square but for a small margin."""

    def __init__(self, size, view):
        self.size = size
        self.view = view
        self.centre = size / 2
        self.radius = size / 2 - 2

    def at(self, u, v):
        # SVG's y axis points down; north is up.
        return f"{self.centre + u * self.radius:.1f},{self.centre - v * self.radius:.1f}"

    def point(self, p):
        return self.at(*self.view.screen(p))

    def polyline_data(self, points):
        """An open path through sphere points."""
        return "M" + " L".join(self.point(p) for p in points)

    def loop_data(self, loop, turn_sign):
        """A closed subpath for one clipped loop. Horizon steps become rim arcs turning the
        way `turn_sign` gives on the screen: +1 counterclockwise, -1 clockwise."""
        parts = ["M" + self.point(loop[-1][1])]
        previous = loop[-1][1]
        for kind, p in loop:
            if kind == "edge":
                parts.append("L" + self.point(p))
            else:
                parts.extend(self.rim_arc(previous, p, turn_sign))
            previous = p
        return " ".join(parts) + "Z"

    def rim_arc(self, start, end, turn_sign):
        """Arc commands along the rim from start to end, both on the horizon."""
        first = self.view.horizon_angle(start)
        sweep_angle = ((self.view.horizon_angle(end) - first) * turn_sign) % math.tau
        pieces = max(1, math.ceil(sweep_angle / MAX_ARC))
        # SVG measures angles with y down: a counterclockwise turn on screen is sweep 0.
        flag = 0 if turn_sign > 0 else 1
        r = f"{self.radius:.1f}"
        commands = []
        for k in range(1, pieces + 1):
            theta = first + turn_sign * sweep_angle * k / pieces
            commands.append(f"A{r},{r} 0 0,{flag} {self.at(math.cos(theta), math.sin(theta))}")
        return commands


def graticule_runs(view):
    """Meridians and parallels, as runs of consecutive near-side sample points."""
    lines = [
        [(lon, lat) for lat in range(-90, 91, GRATICULE_SAMPLE_DEGREES)]
        for lon in range(-180, 180, GRATICULE_STEP_DEGREES)
    ]
    lines += [
        [(lon, lat) for lon in range(-180, 181, GRATICULE_SAMPLE_DEGREES)]
        for lat in range(-90 + GRATICULE_STEP_DEGREES, 90, GRATICULE_STEP_DEGREES)
    ]
    runs = []
    for line in lines:
        run = []
        for lon, lat in line:
            p = unit_vector(lon, lat)
            if dot(p, view.toward) > 0:
                run.append(p)
                continue
            if len(run) > 1:
                runs.append(run)
            run = []
        if len(run) > 1:
            runs.append(run)
    return runs


STYLE = """
.sea { fill: #d8e8f4; }
.veil { fill: #d8e8f4; fill-opacity: 0.8; }
.back { fill: #8a968a; stroke: none; }
.graticule { fill: none; stroke: #a9c3d8; stroke-width: 0.5; }
.front { fill: #7fae6e; stroke: #2f5a2a; stroke-width: 0.6; stroke-linejoin: round; }
.rim { fill: none; stroke: #4a6a88; stroke-width: 1.2; }
"""


def land_path_data(canvas, rings, toward, turn_sign):
    loops = (loop for ring in rings for loop in clip_to_hemisphere(ring, toward))
    return " ".join(canvas.loop_data(loop, turn_sign) for loop in loops)


def render(polygons, view, size, back_side):
    """The SVG document, as a string."""
    canvas = Canvas(size, view)
    rings = [inside_on_left(polygon) for polygon in polygons if len(polygon) >= 3]
    ElementTree.register_namespace("", SVG_NAMESPACE)

    def add(parent, tag, attributes):
        return ElementTree.SubElement(parent, f"{{{SVG_NAMESPACE}}}{tag}", attributes)

    svg = ElementTree.Element(
        f"{{{SVG_NAMESPACE}}}svg",
        {"width": str(size), "height": str(size), "viewBox": f"0 0 {size} {size}"},
    )
    # The options that drew the picture, so that it can be drawn again from the same document.
    add(svg, "desc", {}).text = (
        f"render_svg.py --lon {view.lon_degrees:g} --lat {view.lat_degrees:g}"
        f" --size {size} --back {back_side}"
    )
    add(svg, "style", {}).text = STYLE
    disc = {"cx": f"{canvas.centre:.1f}", "cy": f"{canvas.centre:.1f}", "r": f"{canvas.radius:.1f}"}
    if back_side == "faint":
        # Seen through the globe, the far side appears mirrored: its horizon turns clockwise.
        away = scale(view.toward, -1)
        back = land_path_data(canvas, rings, away, -1)
        add(svg, "path", {"class": "back", "fill-rule": "evenodd", "d": back})
        add(svg, "circle", {"class": "veil", **disc})
    else:
        add(svg, "circle", {"class": "sea", **disc})
    graticule = " ".join(canvas.polyline_data(run) for run in graticule_runs(view))
    add(svg, "path", {"class": "graticule", "d": graticule})
    front = land_path_data(canvas, rings, view.toward, +1)
    add(svg, "path", {"class": "front", "fill-rule": "evenodd", "d": front})
    add(svg, "circle", {"class": "rim", **disc})
    return ElementTree.tostring(svg, encoding="unicode") + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description="Draw a shoreline document on the globe.")
    parser.add_argument("xml", nargs="?", default="output.xml", help="default: output.xml")
    parser.add_argument("--lon", type=float, default=0.0, help="longitude seen at the centre")
    parser.add_argument("--lat", type=float, default=0.0, help="latitude seen at the centre")
    parser.add_argument("--size", type=int, default=512, help="width and height in pixels")
    parser.add_argument("--back", choices=("faint", "hidden"), default="faint")
    parser.add_argument("-o", "--output", help="SVG file to write (default: stdout)")
    args = parser.parse_args(argv)
    if args.size < 8:
        parser.error("--size must be at least 8")
    try:
        polygons = read_polygons(args.xml)
    except (OSError, ElementTree.ParseError, TypeError, ValueError) as error:
        print(f"render_svg: {args.xml}: {error}", file=sys.stderr)
        return 1
    svg = render(polygons, View(args.lon, args.lat), args.size, args.back)
    if args.output is None:
        sys.stdout.write(svg)
        return 0
    try:
        with open(args.output, "w", encoding="utf-8") as handle:
            handle.write(svg)
    except OSError as error:
        print(f"render_svg: {args.output}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
