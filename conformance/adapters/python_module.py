#!/usr/bin/env python3
"""The Python module as a converter for conformance/run: `python3 python_module.py INPUT`
converts INPUT into ./output.xml with lurvo.convert and, when it raises, writes lurvo's
sentence behind the program's prefix and ends with status 1. lurvo's own exceptions carry the
sentence as their text, an OSError as its note (the module's documented forms); nothing else is
made up here."""

import sys
import warnings

import lurvo


def sentence_of(error: BaseException) -> str:
    if isinstance(error, OSError):
        return error.__notes__[-1]
    return str(error)  # lurvo.Error and its kinds, MemoryError


def main() -> int:
    # The document is complete after trailing bytes; the warning is for interactive users.
    warnings.simplefilter("ignore", lurvo.TrailingBytesWarning)
    try:
        lurvo.convert(sys.argv[1], "output.xml")
    except (lurvo.Error, OSError, MemoryError) as error:
        sys.stderr.write(f"lurvo:  {sentence_of(error)}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
