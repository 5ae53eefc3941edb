#!/usr/bin/env python3
"""The shared library's ABI baseline: abi/SONAME.abi, written by abidw (Debian's abigail-tools)
from a build with debug information, and the check of a new build against it.

    support/abi_baseline.py update build-abi/liblurvo.so.1   # writes abi/liblurvo.so.1.abi
    support/abi_baseline.py check build-abi/liblurvo.so.1    # compares with the baseline

A library to record or check is built shared and with -g, e.g.
    cmake -S . -B build-abi -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build-abi --target lurvo_library

Only the types of the public headers (include/lurvo/) are recorded and compared, and no path of
the machine that made the baseline. The check fails on an incompatible change, which would
break programs linked to the same SONAME; a new SONAME has a baseline of its own, recorded
with `update` in the same change. abidiff's exit status says which: bit 8 an incompatible
change (a function or variable removed), bit 4 any change. Bit 4 alone also comes with changes
that break programs all the same, such as a member added to a struct that a function takes by
reference (abidiff: "1 Changed"), so every change but an addition counts as incompatible here.
Additions pass, with the advice to record the baseline again. Exit status 0 when the library
keeps the baseline's interface, 1 when it breaks it or there is no baseline for its SONAME.
"""

import argparse
import re
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
HEADERS = SOURCE / "include" / "lurvo"
BASELINES = SOURCE / "abi"
ABIDIFF_ERROR = 1
ABIDIFF_USAGE_ERROR = 2
ABIDIFF_ABI_CHANGE = 4
ABIDIFF_ABI_INCOMPATIBLE_CHANGE = 8
# "Functions changes summary: 0 Removed, 1 Changed, 0 Added function", "Function symbols changes
# summary: 0 Removed, 0 Added function symbol not referenced by debug info", "Unreachable types
# summary: 0 removed, 1 changed, 0 added type"; counts may be followed by "(2 filtered out)".
SUMMARY = re.compile(r"summary: (\d+) removed(?: \([^)]*\))?(?:, (\d+) changed)?", re.IGNORECASE)


def soname_of(library: Path) -> str:
    dynamic = subprocess.run(
        ["readelf", "-d", str(library)], check=True, capture_output=True, text=True
    ).stdout
    match = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", dynamic)
    if not match:
        raise SystemExit(f"{library} has no SONAME")
    return match.group(1)


def write_baseline(library: Path, baseline: Path, headers: Path) -> None:
    baseline.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(
        [
            "abidw",
            "--no-corpus-path",
            "--no-comp-dir-path",
            "--short-locs",
            "--headers-dir",
            str(headers),
            "--drop-private-types",
            "--out-file",
            str(baseline),
            str(library),
        ],
        check=True,
    )


def compare(baseline: Path, library: Path, headers: Path) -> tuple[str, str]:
    """("none" | "compatible" | "incompatible", abidiff's report) for the library against the
    baseline."""
    done = subprocess.run(
        [
            "abidiff",
            "--headers-dir2",
            str(headers),
            "--drop-private-types",
            str(baseline),
            str(library),
        ],
        capture_output=True,
        text=True,
    )
    report = done.stdout + done.stderr
    if done.returncode & (ABIDIFF_ERROR | ABIDIFF_USAGE_ERROR):
        raise SystemExit(f"abidiff failed (status {done.returncode}):\n{report}")
    if done.returncode & ABIDIFF_ABI_INCOMPATIBLE_CHANGE:
        return "incompatible", report
    if done.returncode & ABIDIFF_ABI_CHANGE:
        removed_or_changed = any(
            int(match.group(1)) or int(match.group(2) or 0) for match in SUMMARY.finditer(report)
        )
        return ("incompatible" if removed_or_changed else "compatible"), report
    return "none", report


def check(library: Path, baselines: Path, headers: Path) -> int:
    soname = soname_of(library)
    baseline = baselines / f"{soname}.abi"
    if not baseline.exists():
        print(
            f"no ABI baseline for {soname} ({baseline}): record it with "
            f"support/abi_baseline.py update {library}"
        )
        return 1
    verdict, report = compare(baseline, library, headers)
    if verdict == "none":
        print(f"{library.name}: the interface of {baseline.name}, unchanged")
        return 0
    print(report.rstrip())
    if verdict == "compatible":
        print(
            f"{library.name}: additions to the interface of {baseline.name}, compatible; record "
            "them with support/abi_baseline.py update (and raise the minor version)"
        )
        return 0
    print(
        f"{library.name}: an incompatible change of the interface of {soname}. Undo it, or "
        "raise the SONAME (LURVO_ABI_VERSION in CMakeLists.txt, and the major version of "
        "version.h) and record the new baseline with support/abi_baseline.py update"
    )
    return 1


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("action", choices=["update", "check"])
    parser.add_argument("library", type=Path, help="the shared library, built with -g")
    options = parser.parse_args()
    library = options.library.resolve()
    if options.action == "update":
        baseline = BASELINES / f"{soname_of(library)}.abi"
        write_baseline(library, baseline, HEADERS)
        print(f"wrote {baseline.relative_to(SOURCE)}")
        return 0
    return check(library, BASELINES, HEADERS)


if __name__ == "__main__":
    sys.exit(main())
