"""lurvo's exceptions. The extension raises them, so they live apart from the package's front,
which the extension's module imports."""

from __future__ import annotations

import os
from typing import Union

_Path = Union[str, bytes]


class Error(Exception):
    """Every exception of lurvo's own; str(error) is the program's message for it.

    A failure the operating system reports is an OSError instead, and a lack of memory a
    MemoryError, each with the program's message as its text.
    """


class ShorelineReadError(Error):
    """A polygon's point list ended before its count of points.

    polygon_id names the polygon, point_index is the 0-based index of the first point that did
    not arrive whole (the number of its points that did), and path is the file's path as
    os.fspath gives it. str(error) is the program's message, for example
    "lurvo:  Error reading file coast.b for polygon 7, point 3."
    """

    def __init__(self, message: str, polygon_id: int, point_index: int, path: _Path) -> None:
        super().__init__(message)
        self.polygon_id = polygon_id
        self.point_index = point_index
        self.path = path

    def __reduce__(self) -> tuple[type, tuple[str, int, int, _Path]]:
        return (type(self), (str(self), self.polygon_id, self.point_index, os.fspath(self.path)))
