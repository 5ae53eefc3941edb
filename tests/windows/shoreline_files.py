"""Shoreline files for the Wine tests, made here: the records, the whole headers of a file, and
a file of polar, antimeridian and extreme vertices."""

import random
import struct


def header_bytes(polygon_id: int, count: int, wrap_flag: int = 0) -> bytes:
    return struct.pack(">8i2h", polygon_id, count, 0, 0, 0, 0, 1, polygon_id, wrap_flag, 0)


def polygon_bytes(polygon_id: int, points: list[tuple[int, int]], wrap_flag: int = 0) -> bytes:
    body = b"".join(struct.pack(">2i", lon, lat) for lon, lat in points)
    return header_bytes(polygon_id, len(points), wrap_flag) + body


def polygons_of(data: bytes) -> list[tuple[int, int, int]]:
    """(offset, polygon_id, point_count) of every whole header, in file order."""
    found = []
    offset = 0
    while offset + 36 <= len(data):
        polygon_id, count = struct.unpack_from(">2i", data, offset)
        found.append((offset, polygon_id, count))
        offset += 36 + 8 * max(count, 0)
    return found


def extreme_polygons() -> bytes:
    """Polar caps, antimeridian crossings, the wrap edges and the limits of the integers.

    The first polygon straddles the first east limit (270 degrees), every later one is converted
    under 180 degrees; longitudes are in millionths of a degree, as stored.
    """
    deg = 1_000_000
    rng = random.Random(20240605)
    edges = [269_999_999, 270_000_000, 270_000_001, 180_000_000, 180_000_001, 359_999_999]
    polygons = [([(lon, lat) for lon in edges for lat in (0, 45 * deg, -89 * deg)], 1)]
    # Caps around both poles, whole turns of longitude, with and without wrapping, and exactly
    # on the poles, where x and y are products with cos(phi) of about 6e-17.
    for pole in (1, -1):
        for wrap_flag, west in ((0, -180 * deg), (1, 0)):
            for ring in range(40):
                lat = pole * (90 * deg - ring * 25_000)
                polygons.append(
                    ([(west + 360 * deg * i // 2000, lat) for i in range(2000)], wrap_flag)
                )
        scatter = [
            (rng.randint(-180 * deg, 360 * deg), pole * rng.randint(85 * deg, 90 * deg))
            for _ in range(40_000)
        ]
        polygons.append((scatter, 1))
    # Rings across the antimeridian, both as stored beyond 180 degrees (wrapping) and as stored
    # on both sides of it, from pole to pole.
    for wrap_flag in (1, 0):
        for band in range(-90, 90, 5):
            points = []
            for _ in range(2500):
                lon = 178 * deg + rng.randint(0, 4 * deg)
                if wrap_flag == 0 and lon > 180 * deg:
                    lon -= 360 * deg
                points.append((lon, band * deg + rng.randint(0, 5 * deg)))
            polygons.append((points, wrap_flag))
    # Whole degrees over the full range: the angles where sines and cosines come out near 0, 1/2
    # and 1, and where a last-place difference would change a sign or a rounding.
    grid = [(lon * deg, lat * deg) for lat in range(-90, 91) for lon in range(-180, 361)]
    polygons.append((grid, 1))
    # Nothing limits an angle: the largest stored values are converted as they are.
    limits = [-(2**31), -(2**31) + 1, -1, 0, 1, 2**31 - 1]
    polygons.append(([(lon, lat) for lon in limits for lat in limits], 1))
    return b"".join(polygon_bytes(i, points, wrap) for i, (points, wrap) in enumerate(polygons))
