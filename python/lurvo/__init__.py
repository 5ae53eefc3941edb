"""Shoreline files and their unit-sphere documents, by the lurvo library.

A shoreline file holds polygons whose vertices are integer longitudes and latitudes in
millionths of a degree; lurvo's document holds every vertex as a point on the unit sphere, each
component with five decimals, the same bytes on every machine. This package gives Python the
library's own reader, geometry, number format, writer and conversion, so that what it computes
is, bit for bit and byte for byte, what the lurvo program writes:

    >>> import lurvo
    >>> lurvo.convert("coast.b", "coast.xml")          # the program's output.xml, anywhere
    >>> for polygon in lurvo.iter_polygons("coast.b"):
    ...     xyz = lurvo.unit_vectors(polygon.longitudes, polygon.latitudes,
    ...                              polygon.wrap_flag, polygon.east_limit)

NumPy's own sine and cosine are not correctly rounded and differ from the library's in the last
bits for many angles, so a NumPy formula cannot promise these digits; unit_vectors can.
"""

from __future__ import annotations

import operator
import os
import warnings
from typing import Any, Iterable, NamedTuple, Union

import numpy as np
import numpy.typing as npt

from . import _lurvo
from ._errors import Error, ShorelineReadError, TrailingBytesWarning

__all__ = [
    "ConversionResult",
    "Error",
    "FIRST_EAST_LIMIT",
    "LATER_EAST_LIMIT",
    "Polygon",
    "PolygonReader",
    "ShorelineReadError",
    "TrailingBytesWarning",
    "convert",
    "format_coordinates",
    "iter_polygons",
    "read_polygons",
    "unit_vectors",
    "write_document",
]

__version__: str = _lurvo.library_version
"""The version of the lurvo library inside this module, for example "2.0.0"."""

FIRST_EAST_LIMIT: int = _lurvo.FIRST_EAST_LIMIT
"""The east limit of a file's first polygon: 270 degrees, in millionths of a degree."""

LATER_EAST_LIMIT: int = _lurvo.LATER_EAST_LIMIT
"""The east limit of every later polygon: 180 degrees, in millionths of a degree."""

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_INT16 = (-(2**15), 2**15 - 1)
_INT32 = (-(2**31), 2**31 - 1)


class Polygon(NamedTuple):
    """One polygon of a shoreline file, as iter_polygons delivers it.

    polygon_id, point_count, attributes (a tuple of the six values), wrap_flag and
    attribute_short are the header's fields as stored. A point_count of zero or less means no
    points. east_limit is the limit a conversion uses for this polygon: FIRST_EAST_LIMIT for
    the file's first polygon, LATER_EAST_LIMIT for every later one. longitudes and latitudes
    are NumPy int32 arrays of the vertices in millionths of a degree, in file order.

    A named tuple: its fields unpack in this order. Two polygons are equal when their fields
    and their vertices are (the arrays compared element by element). A polygon is not
    hashable, as its arrays are not.
    """

    polygon_id: int
    point_count: int
    attributes: tuple[int, int, int, int, int, int]
    wrap_flag: int
    attribute_short: int
    east_limit: int
    longitudes: npt.NDArray[np.int32]
    latitudes: npt.NDArray[np.int32]

    def __repr__(self) -> str:
        return (
            f"Polygon(polygon_id={self.polygon_id}, point_count={self.point_count}, "
            f"attributes={self.attributes}, wrap_flag={self.wrap_flag}, "
            f"attribute_short={self.attribute_short}, east_limit={self.east_limit}, "
            f"longitudes=<{len(self.longitudes)} int32>, latitudes=<{len(self.latitudes)} int32>)"
        )

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Polygon):
            return NotImplemented
        return (
            tuple(self[:6]) == tuple(other[:6])
            and np.array_equal(self.longitudes, other.longitudes)
            and np.array_equal(self.latitudes, other.latitudes)
        )

    def __ne__(self, other: object) -> bool:
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else not equal


def _warn_of_trailing_bytes(path: PathLike, trailing_bytes: int, stacklevel: int) -> None:
    """TrailingBytesWarning for a file that ends inside a polygon header, at the caller
    `stacklevel` frames above the one that calls this."""
    warnings.warn(
        f"{os.fsdecode(os.fspath(path))}: {trailing_bytes} bytes after the last whole polygon "
        "were ignored (the file ends inside a polygon header)",
        TrailingBytesWarning,
        stacklevel=stacklevel + 1,
    )


class PolygonReader:
    """The polygons of a shoreline file one at a time, in file order: what iter_polygons gives.

    An iterator of Polygon whose memory stays that of one polygon whatever the file's size; the
    file is opened at once (OSError when it cannot be, as open() raises it) and closed at the
    end of the reading, on a failure, or by close(), after which it yields nothing more.
    polygon_count and point_count are what it has read so far. trailing_bytes, once the last
    polygon has been read, is the number of bytes after it that were ignored, as the program
    ignores them: 1 to 35 when the file ends inside a polygon header, which a file cut there
    does too, so that the reader then warns with TrailingBytesWarning, as convert does; else 0.
    """

    __slots__ = ("_file", "_path", "_stacklevel", "_warned")

    def __init__(self, path: PathLike) -> None:
        self._file = _lurvo.ShorelineFile(path)
        self._path = path
        self._stacklevel = 2  # the warning's place: the caller of __next__
        self._warned = False

    def __iter__(self) -> PolygonReader:
        return self

    def __next__(self) -> Polygon:
        fields = self._file.next_polygon()
        if fields is None:
            if self._file.trailing_bytes and not self._warned:
                self._warned = True
                _warn_of_trailing_bytes(self._path, self._file.trailing_bytes, self._stacklevel)
            raise StopIteration
        return Polygon(*fields)

    def close(self) -> None:
        """Closes the file; the reader yields nothing more."""
        self._file.close()

    @property
    def polygon_count(self) -> int:
        """The polygons read so far."""
        return int(self._file.polygon_count)

    @property
    def point_count(self) -> int:
        """The points read so far, in all polygons."""
        return int(self._file.point_count)

    @property
    def trailing_bytes(self) -> int:
        """Once the last polygon has been read, the bytes after it that were ignored (1 to 35
        when the file ends inside a polygon header); 0 before, after a whole last polygon, and
        after a failure."""
        return int(self._file.trailing_bytes)


def iter_polygons(path: PathLike) -> PolygonReader:
    """The polygons of the shoreline file at path one at a time, in file order: a
    PolygonReader.

    Memory stays that of one polygon whatever the file's size. The file is opened at once:
    OSError (FileNotFoundError, IsADirectoryError, PermissionError, ...) when it cannot be,
    as open() raises it, with lurvo's sentence as a note. A point list cut short raises
    ShorelineReadError after every whole polygon before it was yielded; a read error the system
    reports raises OSError with its errno. A remainder shorter than a header at the end is
    ignored, as the program ignores it, and counted in the reader's trailing_bytes, with a
    TrailingBytesWarning. The file is closed at the end, or when the reader is closed.
    """
    return PolygonReader(path)


def read_polygons(path: PathLike) -> list[Polygon]:
    """Every polygon of the shoreline file at path, as a list; raises and warns as
    iter_polygons."""
    reader = PolygonReader(path)
    reader._stacklevel = 3  # the caller of read_polygons
    return list(reader)


def _fitting(value: Any, bounds: tuple[int, int], name: str) -> int:
    """value as an int within bounds: TypeError unless it is an integer, OverflowError unless
    it fits."""
    number = operator.index(value)
    if not bounds[0] <= number <= bounds[1]:
        raise OverflowError(f"{name} {number} is out of range [{bounds[0]}, {bounds[1]}]")
    return number


def _coordinates(values: Any, name: str) -> npt.NDArray[np.int32]:
    """values as a C-contiguous int32 array; TypeError unless they are integers, OverflowError
    unless each fits, ValueError unless they are one-dimensional."""
    array = np.asarray(values)
    kind = array.dtype.kind
    if kind in "iu":
        if array.ndim != 1:
            raise ValueError(f"{name} must be one-dimensional, not of shape {array.shape}")
        if array.size and array.dtype != np.int32 and array.dtype.itemsize >= 4:
            low, high = array.min(), array.max()
            if low < _INT32[0] or high > _INT32[1]:
                raise OverflowError(f"{name} hold {low if low < _INT32[0] else high}, beyond int32")
        return np.ascontiguousarray(array, dtype=np.int32)
    if array.ndim == 1 and (kind == "O" or (kind == "f" and not isinstance(values, np.ndarray))):
        # Python's integers that NumPy holds in no integer type (beyond 64 bits, or of both
        # signs beyond 63), an empty sequence, or values that are not integers: one by one.
        try:
            numbers = [_fitting(value, _INT32, name) for value in values]
        except TypeError:
            raise TypeError(f"{name} must be integers") from None
        return np.array(numbers, dtype=np.int32)
    raise TypeError(f"{name} must be one-dimensional integers, not {array.dtype}")


def unit_vectors(
    longitudes: npt.ArrayLike, latitudes: npt.ArrayLike, wrap_flag: int, east_limit: int
) -> npt.NDArray[np.float64]:
    """The vertices as points on the unit sphere: an (n, 3) float64 array of x, y, z.

    Row i is, bit for bit, the library's to_unit_vector of (longitudes[i], latitudes[i]) with
    wrap_flag and east_limit: with L = longitude * 0.000001 degrees, less 360 when wrap_flag is
    nonzero and the longitude exceeds east_limit (compared as integers), lambda and phi the
    angles in radians and k = cos(phi): (cos(lambda) k, sin(lambda) k, sin(phi)), with the
    library's own correctly rounded sine and cosine, the same bits on every machine. Use
    polygon.wrap_flag and polygon.east_limit for a polygon of a file.

    longitudes and latitudes are one-dimensional integer arrays or sequences of one length,
    in millionths of a degree; any integer dtype and any strides are taken when every value
    fits int32 (else OverflowError). Floating-point values are a TypeError, arrays of
    different lengths or shapes a ValueError; wrap_flag must fit int16 and east_limit int32.
    The work is done without the interpreter's lock, so threads run it in parallel.
    """
    lon = _coordinates(longitudes, "longitudes")
    lat = _coordinates(latitudes, "latitudes")
    if lon.shape != lat.shape:
        raise ValueError(
            f"longitudes and latitudes differ in length: {lon.shape[0]} and {lat.shape[0]}"
        )
    wrap = _fitting(wrap_flag, _INT16, "wrap_flag")
    limit = _fitting(east_limit, _INT32, "east_limit")
    return _lurvo.unit_vectors(lon, lat, wrap, limit)


def format_coordinates(values: npt.ArrayLike) -> list[str]:
    """The document's text of each value, as a list of str, in C order for any shape.

    The text is the one of every number in lurvo's documents: the double's exact value rounded
    to 17 significant digits, then to five decimals, halves away from zero both times, so
    0.015625 gives "0.01563", and a negative value that rounds to zero keeps its sign
    ("-0.00000"). Values are converted to float64 first; anything but real numbers is a
    TypeError.
    """
    array = np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"values must be real numbers, not {array.dtype}")
    return _lurvo.format_coordinates(np.ascontiguousarray(array, dtype=np.float64).reshape(-1))


class ConversionResult:
    """What lurvo.convert converted: polygon_count polygons and point_count points in all, and
    trailing_bytes, the bytes after the last whole polygon that were ignored (1 to 35 when the
    file ends inside a header, else 0)."""

    __slots__ = ("polygon_count", "point_count", "trailing_bytes")

    def __init__(self, polygon_count: int, point_count: int, trailing_bytes: int) -> None:
        self.polygon_count = polygon_count
        self.point_count = point_count
        self.trailing_bytes = trailing_bytes

    def __repr__(self) -> str:
        return (
            f"ConversionResult(polygon_count={self.polygon_count}, "
            f"point_count={self.point_count}, trailing_bytes={self.trailing_bytes})"
        )

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, ConversionResult):
            return NotImplemented
        return (self.polygon_count, self.point_count, self.trailing_bytes) == (
            other.polygon_count,
            other.point_count,
            other.trailing_bytes,
        )

    __hash__ = None  # type: ignore[assignment]


def convert(input_path: PathLike, output_path: PathLike) -> ConversionResult:
    """Converts the shoreline file at input_path into a document at output_path.

    The library's convert_file: the same bytes as the lurvo program's output.xml for that input,
    at any path, without the interpreter's lock. Returns a ConversionResult with the counts of
    polygons and points converted and of the trailing bytes ignored; when there are any (the
    file ends inside a polygon header, as a file cut there would), it warns with
    TrailingBytesWarning, and the document is complete all the same. The output is locked while
    it is written: another writer at it (a conversion in another thread or process) makes this
    fail at once with BlockingIOError, the output untouched.

    On failure it raises. An OSError is as open() raises it: errno, strerror the system's text,
    filename the path concerned, and lurvo's sentence as a note (error.__notes__). lurvo's own
    exceptions have the sentence as str(error): the program's message without its prefix
    "lurvo:  " and its line feed, such as "Error reading file coast.b for polygon 7, point 3.":

    - the input cannot be opened: FileNotFoundError, IsADirectoryError, PermissionError, ...
      (OSError with the errno); the output is untouched;
    - the input is the output file by any name: Error, with the input's path; untouched;
    - a point list cut short: ShorelineReadError; a read error the system reports: OSError;
      the output holds the whole buffer loads written so far;
    - the output cannot be created, locked, written or closed: OSError;
    - not enough memory for the buffers: MemoryError; untouched.

    Paths are str, bytes or os.PathLike.
    """
    result = ConversionResult(*_lurvo.convert(input_path, output_path))
    if result.trailing_bytes:
        _warn_of_trailing_bytes(input_path, result.trailing_bytes, 2)
    return result


def _points(polygon: Any) -> npt.NDArray[np.float64]:
    """A polygon's rows as a C-contiguous (n, 3) float64 array; an empty sequence is no rows."""
    array = np.asarray(polygon)
    if array.size == 0 and not isinstance(polygon, np.ndarray):
        return np.empty((0, 3))
    if array.dtype.kind != "f":
        raise TypeError(f"a polygon's points must be floating-point, not {array.dtype}")
    if array.ndim != 2 or array.shape[1] != 3:
        raise ValueError(f"a polygon's points must be of shape (n, 3), not {array.shape}")
    return np.ascontiguousarray(array, dtype=np.float64)


def write_document(output_path: PathLike, polygons: Iterable[npt.ArrayLike]) -> None:
    """Writes a document of polygons to output_path, in lurvo's format.

    polygons is an iterable of (n, 3) floating-point arrays of x, y, z, one for each polygon
    (n may be 0). Each row becomes a point line as the library's writer spells it; given the
    unit_vectors of every polygon of a file, the document is exactly the one the program
    writes. An output that cannot be created, locked or written raises OSError as open()
    raises it, with lurvo's sentence as a note. If an array is refused (TypeError, ValueError) or the iterable raises,
    the exception passes through and the file keeps the whole buffer loads written so far, as
    after a cut input.
    """
    writer = _lurvo.DocumentWriter(output_path)
    try:
        for polygon in polygons:
            writer.write_polygon(_points(polygon))
        writer.end()
    finally:
        writer.abandon()
