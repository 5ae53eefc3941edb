#!/usr/bin/env python3
"""Runs the Windows build of lurvo under Wine and holds it against the Linux build.

    run_wine_tests.py --linux-build build --windows-build build-windows [--vertices N]

Each command-line case of the table runs in fresh directories set up alike, under Wine and with
the Linux lurvo: the exit status and message it states, and output.xml byte for byte the same as
the Linux build's. lurvo.exe writes messages to a pipe in UTF-8 with each line feed as carriage
return and line feed, and to a console in UTF-16. A case whose arguments go beyond ASCII runs
under two Wine locales, C.UTF-8 (code page 1252) and ja_JP.UTF-8 (932), which a probe confirms,
and with both lurvo.exe and lurvo_without_manifest.exe (as Windows before 10 version 1903 runs
it, ignoring the manifest's UTF-8 code page, which Wine honours).

The documents of the samples in data/, of generated files and of a file of polar, antimeridian
and extreme vertices are compared byte for byte, and their raw unit vectors (dump_unit_vectors)
bit for bit: both programs compute lurvo's own correctly rounded sines and cosines, so the bits
must be identical. make_shoreline.exe must write the generated files as the
Linux make_shoreline does. The unit tests run under Wine by CTest, in the Windows test build.

lurvo.exe takes the widest build of its vector kernels that the processor runs: on this one the
build that its feature flags call for, and under user-mode QEMU (qemu-x86_64) on an AVX2
processor (Haswell) and on one of the baseline instruction set (Nehalem) the AVX2 and the
baseline build, as the Linux build does there. On each, the documents above (of the generated
files, the first two) must have the Linux build's bytes and their raw unit vectors its bits.
QEMU emulates x87 instructions through the host's own functions rather than executing them;
lurvo uses none any more, but a run under QEMU is no test of a real processor's arithmetic.

Exit status 0 when everything agrees, 1 otherwise.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

from shoreline_files import extreme_polygons, polygons_of
from wine import OUTPUT, PROCESSORS, QEMU, Linux, Windows, Wine, describe, failures
from wine import fresh_directory, message_problems, report
from wine_checks import CODE_PAGES, MISSING, check_code_pages, check_resources, check_sharing
from wine_checks import check_unpaired_surrogate, check_wine_crash_rerun
from wine_documents import Figures, check_chosen_builds, compare_document, generate
from wine_documents import widest_build_of_this_processor

BUILDS = ("avx512", "avx2", "baseline")
USAGE = "usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n"
ITSELF = "lurvo:  Input file {} is the output file output.xml.\n"
CANNOT_WRITE = "lurvo:  Could not write file output.xml.\n"
POINT_ERROR = "lurvo:  Error reading file cut.b for polygon {}, point {}.\n"
READ_ERROR = "lurvo:  Error reading file /proc/self/mem.\n"
# Names beyond ASCII, with the folder where lurvo runs: Latin, Cyrillic, CJK, beyond the Basic
# Multilingual Plane, in a folder, and up and down through folders.
NAMES = [
    ("côte.b", "."),
    ("море.b", "."),
    ("海岸.b", "."),
    ("🌊 wave.b", "."),
    ("море\\côte.b", "."),
    ("..\\海岸\\plain.b", "côte"),
]
# Wine's console shows a character beyond the Basic Multilingual Plane as two U+FFFD, one for
# each of its units, so "🌊 wave.b" is not among these.
CONSOLE_NAMES = ["côte.b", "море.b", "海岸.b"]


def linux_form(text: str) -> str:
    return text.replace("\\", "/")


def within(d: Path, name: str) -> Path:
    """The "/"- or "\\"-separated `name` within `d`, any ".." resolved."""
    return Path(os.path.normpath(d / linux_form(name)))


@dataclass
class Case:
    name: str
    args: list[str]  # lurvo.exe's; the Linux build gets each "\\" as "/"
    status: int
    message: str  # standard error, each line ending in "\n", paths as in `args`
    # Made before the run, in order: a file's bytes, None for a folder, or the name of a link's
    # target: an absolute one for a symbolic link, a file of the case for a hard link.
    files: dict[str, bytes | str | None]
    cwd: str = "."  # where lurvo runs, within the case's directory
    windows_only: bool = False
    console: bool = False  # standard error on a terminal (a console); Windows only
    unchanged: str | None = None  # a file (within the case's directory) the run must not change


def set_up(case: Case, work: Path) -> Path:
    fresh_directory(work)
    for name, content in case.files.items():
        path = within(work, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        if content is None:
            path.mkdir(parents=True, exist_ok=True)
        elif isinstance(content, bytes):
            path.write_bytes(content)
        elif content.startswith("/"):
            path.symlink_to(content)
        else:
            os.link(within(work, content), path)
    return within(work, case.cwd)


def command_line_cases(sample: bytes, large: bytes) -> list[Case]:
    (first_at, first_id, _), *_ = polygons_of(sample)
    # Cut in the middle of the first polygon's fourth point: no full buffer load written.
    early = sample[: first_at + 36 + 3 * 8 + 5]
    # Cut inside a point list well past the writer's first buffer loads.
    at, late_id, count = next(p for p in polygons_of(large) if p[0] > len(large) // 2 and p[2] > 10)
    late = large[: at + 36 + (count // 2) * 8 + 3]
    old = b"<old/>\r\n" * 300_000
    s = sample
    up = "..\\海岸\\output.xml"
    # fmt: off
    cases = [
        Case("no argument", [], 1, USAGE, {}),
        Case("two arguments", ["a.b", "b.b"], 1, USAGE, {"a.b": s}),
        Case("missing file", ["missing.b"], 1, MISSING.format("missing.b"), {}),
        Case("directory as input", ["islands"], 1, MISSING.format("islands"), {"islands": None}),
        Case("empty input", ["empty.b"], 0, "", {"empty.b": b""}),
        Case("partial header only", ["short.b"], 0, "", {"short.b": s[:35]}),
        Case("sample", ["islands.b"], 0, "", {"islands.b": s}),
        Case("longer old output.xml replaced", ["islands.b"], 0, "", {"islands.b": s, OUTPUT: old}),
        Case("point list cut early", ["cut.b"], 1, POINT_ERROR.format(first_id, 3), {"cut.b": early}),
        Case("point list cut late", ["cut.b"], 1, POINT_ERROR.format(late_id, count // 2), {"cut.b": late}),
        # Seen through Wine, a Linux file whose reads fail: the read-error branch of ReadFile.
        Case("input that cannot be read", ["/proc/self/mem"], 1, READ_ERROR, {}),
        Case("output.xml is a directory", ["islands.b"], 1, CANNOT_WRITE, {"islands.b": s, OUTPUT: None}),
        Case("output.xml on a full device", ["islands.b"], 1, CANNOT_WRITE, {"islands.b": s, OUTPUT: "/dev/full"}),
        Case("input is output.xml", [OUTPUT], 1, ITSELF.format(OUTPUT), {OUTPUT: s}, unchanged=OUTPUT),
        Case("input is output.xml by a hard link", ["linked.b"], 1, ITSELF.format("linked.b"),
             {OUTPUT: s, "linked.b": OUTPUT}, unchanged=OUTPUT),
        Case("input is output.xml in other case", ["OUTPUT.XML"], 1, ITSELF.format("OUTPUT.XML"),
             {OUTPUT: s}, windows_only=True, unchanged=OUTPUT),
        Case(f"input is output.xml through {up}", [up], 1, ITSELF.format(up), {"海岸\\output.xml": s},
             cwd="海岸", unchanged="海岸\\output.xml"),
    ]
    for name, cwd in NAMES:
        where = f"{cwd}/{linux_form(name)}"
        folders = {cwd: None, os.path.dirname(where): None}
        cases.append(Case(name, [name], 0, "", {**folders, where: s}, cwd=cwd))
        cases.append(Case(f"{name} missing", [name], 1, MISSING.format(name), folders, cwd=cwd))
    for name in CONSOLE_NAMES:
        cases.append(Case(f"{name} missing, on a console", [name], 1, MISSING.format(name), {},
                          windows_only=True, console=True))
    # fmt: on
    return cases


def run_case(case: Case, linux: Linux, windows: list[Windows], root: Path) -> None:
    """The Linux build first (its document is the one expected), then lurvo.exe: in every locale
    and build when a name goes beyond ASCII, which depends on the code page and the manifest."""
    linux_run = None
    if not case.windows_only:
        args = [linux_form(a) for a in case.args]
        linux_run = linux.run("lurvo", args, set_up(case, root / "linux"))
        if (linux_run.status, linux_run.stderr) != (case.status, linux_form(case.message).encode()):
            report(case.name, [f"Linux build: status {linux_run.status}, {linux_run.stderr!r}"], "")
    beyond_ascii = any(not a.isascii() for a in case.args)
    for side in windows if beyond_ascii else windows[:1]:
        work = root / "win"
        cwd = set_up(case, work)
        before = case.unchanged and within(work, case.unchanged).read_bytes()
        run = side.run("lurvo", case.args, cwd, case.console)
        problems = message_problems(run, case.message, case.console)
        if run.status != case.status:
            problems.append(f"status {run.status}, expected {case.status}")
        if case.unchanged and within(work, case.unchanged).read_bytes() != before:
            problems.append(f"{case.unchanged} changed")
        if OUTPUT in case.files and case.files[OUTPUT] is None and not (work / OUTPUT).is_dir():
            problems.append("output.xml is no longer a directory")
        if linux_run is not None and run.output != linux_run.output:
            problems.append(
                f"output.xml {describe(run.output)}, Linux's {describe(linux_run.output)}"
            )
        success = f"status {run.status}, output.xml {describe(run.output)}"
        report(f"{case.name} ({side.label})", problems, success)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linux-build", type=Path, required=True, help="lurvo, its tools, helpers")
    parser.add_argument("--windows-build", type=Path, required=True, help="the same for Windows")
    parser.add_argument("--vertices", type=int, default=1_000_000, help="of each generated file")
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3, 4, 5, 6, 7, 8])
    parser.add_argument(
        "--emulated",
        nargs="*",
        choices=list(PROCESSORS),
        default=list(PROCESSORS),
        help="the builds whose documents are also made on a processor QEMU emulates",
    )
    options = parser.parse_args()
    if options.emulated and shutil.which(QEMU) is None:
        parser.error(f"{QEMU} is missing (apt-get install qemu-user), or pass --emulated alone")
    windows_build = options.windows_build.resolve()
    data = Path(__file__).resolve().parents[2] / "data"
    sample = (data / "synthetic_islands.b").read_bytes()
    cache = (windows_build / "CMakeCache.txt").read_text()
    version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.MULTILINE).group(1)

    figures = Figures()
    with tempfile.TemporaryDirectory(prefix="lurvo-wine-") as temporary:
        root = Path(temporary)
        wine = Wine(root)
        wine.start()
        try:
            linux = Linux(options.linux_build.resolve())
            builds = ("lurvo.exe", "tests/windows/lurvo_without_manifest.exe")
            windows = [
                Windows(wine, windows_build, locale, exe) for exe in builds for locale in CODE_PAGES
            ]
            default = windows[0]
            check_code_pages(windows[: len(CODE_PAGES)], root)
            check_wine_crash_rerun(default, root)
            check_resources(default, version, root)
            generated = [
                generate(seed, options.vertices, linux, default, root) for seed in options.seeds
            ]
            for case in command_line_cases(sample, generated[0].read_bytes()):
                run_case(case, linux, windows, root)
            check_unpaired_surrogate(sample, linux, windows, root)
            check_sharing(default, root)
            documents = [("sample", sample), ("poles, antimeridian, limits", extreme_polygons())]
            documents += [(path.name, path) for path in (data / "land-110m.b", data / "land-50m.b")]
            documents += [
                (f"generated, seed {seed}", path) for seed, path in zip(options.seeds, generated)
            ]
            made = [check_chosen_builds(default, linux, widest_build_of_this_processor(), root)]
            for name, content in documents:
                compare_document(name, content, linux, default, root, figures)
            for build in options.emulated:
                emulated = Windows(wine, windows_build, default.locale, default.lurvo, build)
                made.append(check_chosen_builds(emulated, Linux(linux.build, build), build, root))
                # QEMU converts many times slower: two generated files are enough there.
                for name, content in documents[: len(documents) - len(generated) + 2]:
                    compare_document(name, content, linux, emulated, root, figures)
        finally:
            wine.stop()

    print(figures.summary())
    print(
        f"documents made by the builds {', '.join(b for b in BUILDS if b in made)} of lurvo.exe's "
        f"vector kernels; not made: {', '.join(b for b in BUILDS if b not in made) or 'none'}"
    )
    if failures:
        print(f"{len(failures)} Windows test(s) failed")
        return 1
    print("all Windows tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
