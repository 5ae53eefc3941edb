# The extension under the package's front (python/lurvo_module.cpp); its functions take the
# arguments as the front has checked and converted them.
from typing import Optional

import numpy as np
import numpy.typing as npt

from . import PathLike

FIRST_EAST_LIMIT: int
LATER_EAST_LIMIT: int
library_version: str

def convert(input_path: PathLike, output_path: PathLike) -> tuple[int, int, int]: ...
def unit_vectors(
    longitudes: npt.NDArray[np.int32],
    latitudes: npt.NDArray[np.int32],
    wrap_flag: int,
    east_limit: int,
) -> npt.NDArray[np.float64]: ...
def format_coordinates(values: npt.NDArray[np.float64]) -> list[str]: ...
def _to_unit_vector_bits(
    longitude: int, latitude: int, wrap_flag: int, east_limit: int
) -> tuple[int, int, int]: ...

_Fields = tuple[
    int,
    int,
    tuple[int, int, int, int, int, int],
    int,
    int,
    int,
    npt.NDArray[np.int32],
    npt.NDArray[np.int32],
]

class ShorelineFile:
    def __init__(self, path: PathLike) -> None: ...
    def next_polygon(self) -> Optional[_Fields]: ...
    def close(self) -> None: ...
    @property
    def polygon_count(self) -> int: ...
    @property
    def point_count(self) -> int: ...
    @property
    def trailing_bytes(self) -> int: ...

class DocumentWriter:
    def __init__(self, path: PathLike) -> None: ...
    def write_polygon(self, points: npt.NDArray[np.float64]) -> None: ...
    def end(self) -> None: ...
    def abandon(self) -> None: ...
