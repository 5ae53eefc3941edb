"""lurvo's exceptions and warning. The extension raises them, so they live apart from the
package's front, which the extension's module imports; they belong to the module lurvo, as
their names show."""

from __future__ import annotations

import os
from typing import Optional, Union

_Path = Union[str, bytes]


class Error(Exception):
    """Every exception of lurvo's own; str(error) is lurvo's sentence for it, the program's
    message without its prefix "lurvo:  ".

    path is the input's path as os.fspath gives it, where the error concerns an input (for an
    input that is the output file, the input); None otherwise. A failure the operating system
    reports is an OSError instead, as open() raises it (the system's text as strerror, the path
    as filename) with lurvo's sentence as a note; a lack of memory is a MemoryError with the
    sentence "Not enough memory." as its text.
    """

    def __init__(self, message: str, path: Optional[_Path] = None) -> None:
        super().__init__(message)
        self.path = path

    def __reduce__(self) -> tuple:
        path = None if self.path is None else os.fspath(self.path)
        return (type(self), (str(self), path))


class ShorelineReadError(Error):
    """A polygon's point list ended before its count of points.

    polygon_id names the polygon, point_index is the 0-based index of the first point that did
    not arrive whole (the number of its points that did), and path is the file's path as
    os.fspath gives it. str(error) is lurvo's sentence, for example
    "Error reading file coast.b for polygon 7, point 3."
    """

    def __init__(self, message: str, polygon_id: int, point_index: int, path: _Path) -> None:
        super().__init__(message, path)
        self.polygon_id = polygon_id
        self.point_index = point_index

    def __reduce__(self) -> tuple:
        path = "" if self.path is None else os.fspath(self.path)
        return (type(self), (str(self), self.polygon_id, self.point_index, path))


class TrailingBytesWarning(UserWarning):
    """A shoreline file ended inside a polygon header: the 1 to 35 bytes after its last whole
    polygon were ignored, as the format's rule says (it has no trailer), and the document is
    complete. A file cut short at that place looks the same, so lurvo.convert warns."""


for _class in (Error, ShorelineReadError, TrailingBytesWarning):
    _class.__module__ = "lurvo"
del _class
