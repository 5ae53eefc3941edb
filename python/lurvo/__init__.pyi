# The public interface of the package lurvo; the docstrings are in __init__.py.
import os
from typing import Iterable, Iterator, Union

import numpy as np
import numpy.typing as npt

from ._errors import (
    Error as Error,
    ShorelineReadError as ShorelineReadError,
    TrailingBytesWarning as TrailingBytesWarning,
)

PathLike = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

__all__ = [
    "ConversionResult",
    "Error",
    "FIRST_EAST_LIMIT",
    "LATER_EAST_LIMIT",
    "Polygon",
    "ShorelineReadError",
    "TrailingBytesWarning",
    "convert",
    "format_coordinates",
    "iter_polygons",
    "read_polygons",
    "unit_vectors",
    "write_document",
]
__version__: str
FIRST_EAST_LIMIT: int
LATER_EAST_LIMIT: int

class Polygon:
    polygon_id: int
    point_count: int
    attributes: tuple[int, int, int, int, int, int]
    wrap_flag: int
    attribute_short: int
    east_limit: int
    longitudes: npt.NDArray[np.int32]
    latitudes: npt.NDArray[np.int32]
    def __init__(
        self,
        polygon_id: int,
        point_count: int,
        attributes: tuple[int, int, int, int, int, int],
        wrap_flag: int,
        attribute_short: int,
        east_limit: int,
        longitudes: npt.NDArray[np.int32],
        latitudes: npt.NDArray[np.int32],
    ) -> None: ...

def iter_polygons(path: PathLike) -> Iterator[Polygon]: ...
def read_polygons(path: PathLike) -> list[Polygon]: ...
def unit_vectors(
    longitudes: npt.ArrayLike, latitudes: npt.ArrayLike, wrap_flag: int, east_limit: int
) -> npt.NDArray[np.float64]: ...
def format_coordinates(values: npt.ArrayLike) -> list[str]: ...
class ConversionResult:
    polygon_count: int
    point_count: int
    trailing_bytes: int
    def __init__(self, polygon_count: int, point_count: int, trailing_bytes: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

def convert(input_path: PathLike, output_path: PathLike) -> ConversionResult: ...
def write_document(output_path: PathLike, polygons: Iterable[npt.ArrayLike]) -> None: ...
