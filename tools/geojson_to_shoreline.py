#!/usr/bin/env python3
"""Turn the polygons of a GeoJSON or TopoJSON file into a shoreline file.

    geojson_to_shoreline.py [--object NAME]... INPUT OUTPUT

Every ring (outer boundary or hole) of every Polygon and MultiPolygon becomes one polygon of
the shoreline file, in the order of the input; other geometry types are skipped. A TopoJSON
file with several objects often holds the same coasts more than once (world-atlas's
countries-*.json hold both "countries" and "land"), so the objects to convert must then be
named with --object; a file with one object needs none. Each polygon
is a 36-byte header and one 8-byte record per vertex, every field a big-endian two's-complement
integer:

    polygon_id       int32   1, 2, 3, ... in file order
    point_count      int32   vertices of the ring
    attributes[0]    int32   west edge of the ring's bounding box   } millionths of a degree,
    attributes[1]    int32   east edge                               } in the longitudes as
    attributes[2]    int32   south edge                              } stored below
    attributes[3]    int32   north edge                              }
    attributes[4]    int32   0-based index of the source polygon the ring belongs to
    attributes[5]    int32   0-based index of the ring in that polygon (0 outer, 1... holes)
    wrap_flag        int16   1 when some stored longitude lies east of 180 degrees, else 0
    attribute_short  int16   0
    then per vertex: longitude int32, latitude int32, millionths of a degree

Coordinates are taken from the decimal text of the input exactly (TopoJSON's quantized
positions are decoded with exact decimal arithmetic) and rounded to the nearest millionth of
a degree, halves away from zero. The closing vertex that repeats the first is dropped (a
shoreline polygon closes by itself), and so is any vertex equal to the one before it.

A ring that crosses the antimeridian, detected as a step of more than 180 degrees of longitude
between neighbouring vertices, is stored with continuous longitudes, shifted so that none lies
west of -180 degrees: its eastern part then lies beyond +180 degrees and its wrap_flag is 1.
lurvo subtracts 360 degrees from such a longitude when it lies beyond its east limit (180
degrees, or 270 in a file's first polygon); wrapped or not, it names the same direction. A
ring that goes round a pole (its steps add up to a full turn) cannot be made continuous and
is stored as given.

Nothing is written unless the whole input converts. The tool refuses, with a one-line message
on standard error and without touching OUTPUT: a TopoJSON file of several objects when no
--object is given (status 2; the message lists the objects), a file that is not JSON text in
UTF-8 (for instance a shoreline file given by mistake), a document without a single Polygon or
MultiPolygon, and any other document it cannot read (status 1 for these).

Memory: the whole document is parsed at once and every position decoded before the output is
assembled, so the tool needs about 70 times the input's size at its peak (the parsed document
alone is about 17 times): 212 MiB for world-atlas's land-10m.json of 3.1 MB.
"""

import argparse
import decimal
import json
import struct
import sys

MICRO = 1_000_000
HALF_TURN = 180 * MICRO
FULL_TURN = 360 * MICRO
INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1

HEADER = struct.Struct(">ii6ihh")
POINT = struct.Struct(">ii")

# Enough digits that a quantized position times a scale plus a translation is exact.
EXACT = decimal.Context(prec=60)


class InputError(Exception):
    """The input is not a GeoJSON or TopoJSON document this tool understands."""


class ObjectNotChosen(InputError):
    """A topology of several objects, and none named: converting them all would most likely
    store the same coasts more than once."""


def load_document(path):
    """Parses the JSON at `path`, every non-integer number as an exact Decimal.

    JSON exchanged between systems is UTF-8 text (a leading byte order mark is tolerated);
    anything else, binary data above all, is refused here rather than decoded into nonsense.
    """
    with open(path, "rb") as handle:
        data = handle.read()
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise InputError(f"not JSON text: byte {error.start} is not UTF-8") from None
    try:
        return json.loads(text, parse_float=decimal.Decimal)
    except json.JSONDecodeError as error:
        raise InputError(
            f"not JSON text: {error.msg} at line {error.lineno}, column {error.colno}"
        ) from None


def to_micro_degrees(degrees):
    """The nearest whole number of millionths of a degree, halves away from zero."""
    scaled = EXACT.multiply(decimal.Decimal(degrees), MICRO)
    return int(scaled.quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP))


def decode_arcs(topology):
    """The topology's arcs as lists of absolute (longitude, latitude) Decimal positions."""
    transform = topology.get("transform")
    arcs = []
    for arc in topology.get("arcs", []):
        if transform is None:
            arcs.append([(decimal.Decimal(p[0]), decimal.Decimal(p[1])) for p in arc])
            continue
        # Quantized arcs store the first position absolutely and every later one as the
        # difference from its predecessor, in whole quantization steps.
        (scale_x, scale_y) = (decimal.Decimal(v) for v in transform["scale"])
        (shift_x, shift_y) = (decimal.Decimal(v) for v in transform["translate"])
        x = y = 0
        positions = []
        for p in arc:
            x += int(p[0])
            y += int(p[1])
            positions.append(
                (
                    EXACT.add(EXACT.multiply(x, scale_x), shift_x),
                    EXACT.add(EXACT.multiply(y, scale_y), shift_y),
                )
            )
        arcs.append(positions)
    return arcs


def stitch_ring(arcs, indices):
    """Joins the arcs of one ring; index ~i is arc i walked backwards."""
    ring = []
    for index in indices:
        if not isinstance(index, int) or not -len(arcs) <= index < len(arcs):
            raise InputError(f"arc index {index!r} out of range")
        arc = arcs[index] if index >= 0 else arcs[~index][::-1]
        # Each arc begins where the previous one ended; that shared position appears once.
        ring.extend(arc if not ring else arc[1:])
    return ring


def topology_polygons(topology, object_names):
    """Yields each polygon of the named objects as a list of rings; naming none is allowed
    only when the topology holds a single object."""
    objects = topology.get("objects", {})
    if not object_names and len(objects) > 1:
        raise ObjectNotChosen(
            f"the topology holds {len(objects)} objects ({', '.join(objects)}):"
            " choose the one to convert with --object NAME"
        )
    arcs = decode_arcs(topology)
    names = object_names or list(objects)
    for name in names:
        if name not in objects:
            raise InputError(f"no object named {name!r}; the file has {', '.join(objects)}")
        yield from topology_geometry_polygons(arcs, objects[name])


def topology_geometry_polygons(arcs, geometry):
    kind = geometry.get("type")
    if kind == "GeometryCollection":
        for member in geometry.get("geometries", []):
            yield from topology_geometry_polygons(arcs, member)
    elif kind == "Polygon":
        yield [stitch_ring(arcs, ring) for ring in geometry["arcs"]]
    elif kind == "MultiPolygon":
        for polygon in geometry["arcs"]:
            yield [stitch_ring(arcs, ring) for ring in polygon]


def geojson_polygons(node):
    """Yields each polygon of a GeoJSON object as a list of rings of (longitude, latitude)."""
    kind = node.get("type")
    if kind == "FeatureCollection":
        for feature in node.get("features", []):
            yield from geojson_polygons(feature)
    elif kind == "Feature":
        if node.get("geometry") is not None:
            yield from geojson_polygons(node["geometry"])
    elif kind == "GeometryCollection":
        for member in node.get("geometries", []):
            yield from geojson_polygons(member)
    elif kind == "Polygon":
        yield [[(p[0], p[1]) for p in ring] for ring in node["coordinates"]]
    elif kind == "MultiPolygon":
        for polygon in node["coordinates"]:
            yield [[(p[0], p[1]) for p in ring] for ring in polygon]


def document_polygons(document, object_names):
    if not isinstance(document, dict) or "type" not in document:
        raise InputError("not a GeoJSON or TopoJSON object")
    if document["type"] == "Topology":
        return topology_polygons(document, object_names)
    if object_names:
        raise InputError("--object applies to TopoJSON only")
    return geojson_polygons(document)


def ring_vertices(ring):
    """The ring in whole millionths of a degree, as given."""
    return [(to_micro_degrees(lon), to_micro_degrees(lat)) for lon, lat in ring]


def drop_repeats(vertices):
    """Drops each vertex equal to its predecessor, and a last vertex equal to the first."""
    kept = []
    for vertex in vertices:
        if not kept or kept[-1] != vertex:
            kept.append(vertex)
    if len(kept) > 1 and kept[0] == kept[-1]:
        kept.pop()
    return kept


def make_longitudes_continuous(vertices):
    """Unwraps steps across the antimeridian, so that no step exceeds half a turn.

    Returns the vertices unchanged when the ring goes round a pole: the steps, the closing one
    included, then add up to a full turn and no choice of turns makes the ring continuous.
    """
    shift = 0
    unwrapped = []
    previous = None
    for longitude, latitude in vertices:
        if previous is not None:
            step = longitude + shift - previous
            if step > HALF_TURN:
                shift -= FULL_TURN
            elif step < -HALF_TURN:
                shift += FULL_TURN
        unwrapped.append((longitude + shift, latitude))
        previous = longitude + shift
    if vertices and abs(vertices[0][0] - previous) > HALF_TURN:
        return list(vertices)
    west = min((lon for lon, _ in unwrapped), default=0)
    # Whole turns east until nothing lies west of -180 degrees; a reader's wrap only subtracts.
    turns = max(0, -((west + HALF_TURN) // FULL_TURN))
    return [(lon + turns * FULL_TURN, lat) for lon, lat in unwrapped]


def encode_polygon(polygon_id, vertices, polygon_index, ring_index):
    """The bytes of one shoreline polygon: header, then the point records."""
    longitudes = [lon for lon, _ in vertices] or [0]
    latitudes = [lat for _, lat in vertices] or [0]
    wrap_flag = 1 if max(longitudes) > HALF_TURN else 0
    fields = (
        polygon_id,
        len(vertices),
        min(longitudes),
        max(longitudes),
        min(latitudes),
        max(latitudes),
        polygon_index,
        ring_index,
    )
    for value in fields + tuple(v for vertex in vertices for v in vertex):
        if not INT32_MIN <= value <= INT32_MAX:
            raise InputError(f"value {value} of polygon {polygon_id} does not fit 32 bits")
    parts = [HEADER.pack(*fields, wrap_flag, 0)]
    parts.extend(POINT.pack(lon, lat) for lon, lat in vertices)
    return b"".join(parts)


def convert(document, object_names=()):
    """The whole shoreline file for a parsed document, as bytes."""
    out = []
    polygon_id = 0
    for polygon_index, polygon in enumerate(document_polygons(document, object_names)):
        for ring_index, ring in enumerate(polygon):
            vertices = drop_repeats(make_longitudes_continuous(ring_vertices(ring)))
            polygon_id += 1
            out.append(encode_polygon(polygon_id, vertices, polygon_index, ring_index))
    if polygon_id == 0:
        raise InputError("no Polygon or MultiPolygon in the document: nothing to convert")
    return b"".join(out)


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Turn GeoJSON or TopoJSON polygons into a shoreline file."
    )
    parser.add_argument("input", help="GeoJSON or TopoJSON file")
    parser.add_argument("output", help="shoreline file to write")
    parser.add_argument(
        "--object",
        action="append",
        default=[],
        metavar="NAME",
        help="TopoJSON object to convert (repeatable; needed when the file holds several)",
    )
    args = parser.parse_args(argv)
    try:
        data = convert(load_document(args.input), args.object)
    except ObjectNotChosen as error:
        print(f"geojson_to_shoreline: {args.input}: {error}", file=sys.stderr)
        return 2
    except (
        OSError,
        ValueError,
        KeyError,
        IndexError,
        TypeError,
        ArithmeticError,
        InputError,
    ) as error:
        print(f"geojson_to_shoreline: {args.input}: {error}", file=sys.stderr)
        return 1
    try:
        with open(args.output, "wb") as handle:
            handle.write(data)
    except OSError as error:
        print(f"geojson_to_shoreline: {args.output}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
