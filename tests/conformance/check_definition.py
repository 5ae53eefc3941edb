#!/usr/bin/env python3
"""Holds the worked examples of the format's definition (docs/format.md) to the conformance
suite: each fenced block whose info string names a kind and a case is compared with it.

    ```hex conformance/cases/T/N/input.b           the file's bytes, in hexadecimal
    ```document conformance/cases/T/N/output.xml   the file's text, each line end CR LF
    ```stderr conformance/cases/T/N                the case's expected standard error
    ```trace LONGITUDE LATITUDE WRAP_FLAG EAST_LIMIT
                                                   conformance/generate.py --explain's steps

Every case directory the page names must exist, and every decimal of 25 significant digits or
more that it shows must be the exact value of a double (as M, R and the exact components are).
Exit status 1 on any difference."""

import json
import re
import sys
from fractions import Fraction
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "conformance"))
import generate  # noqa: E402

BLOCK = re.compile(r"^```(hex|document|stderr|trace) ([^\n]+)\n(.*?)^```$", re.M | re.S)


def problems_of(text: str) -> tuple[list, dict]:
    problems = []
    kinds = {}
    for kind, what, content in BLOCK.findall(text):
        kinds[kind] = kinds.get(kind, 0) + 1
        if kind == "hex":
            expected, shown = (ROOT / what).read_bytes(), bytes.fromhex(content)
        elif kind == "document":
            expected = (ROOT / what).read_bytes()
            shown = content.removesuffix("\n").replace("\n", "\r\n").encode("ascii")
        elif kind == "stderr":
            expected = json.loads((ROOT / what / "case.json").read_text("utf-8"))["stderr"]
            shown = content
        else:
            expected, shown = generate.explain(*(int(word) for word in what.split())), content
        if shown != expected:
            problems.append(f"{kind} {what}: the page shows {shown!r}, the suite has {expected!r}")
    for decimal in set(re.findall(r"\b0\.0*[1-9][0-9]{24,}\b", text)):
        if Fraction(generate.model.double_nearest(Fraction(decimal))) != Fraction(decimal):
            problems.append(f"{decimal}: not the exact value of a double")
    for named in set(re.findall(r"conformance/cases/[a-z0-9_]+/[a-z0-9_]+", text)):
        if not (ROOT / named / "case.json").is_file():
            problems.append(f"{named}: no such case")
    return problems, kinds


def main() -> int:
    page = ROOT / "docs" / "format.md"
    problems, kinds = problems_of(page.read_text("utf-8"))
    for kind in ("hex", "document", "stderr", "trace"):
        if not kinds.get(kind):
            problems.append(f"no {kind} block in {page}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{sum(kinds.values())} examples of {page.name} agree with the suite: {kinds}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
