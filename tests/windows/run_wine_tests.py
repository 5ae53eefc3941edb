#!/usr/bin/env python3
"""Runs the Windows build of lurvo under Wine and holds it against the Linux build.

    run_wine_tests.py --linux-build build --windows-build build-windows [--vertices N]

Every command-line case runs twice, in fresh directories set up alike: lurvo.exe under Wine and
the Linux lurvo. Each case states the exit status and message it expects; the two runs must
also agree on output.xml byte for byte. On Windows the standard error stream is in text mode, so
the Windows message is the expected one with every line feed written as carriage return and line
feed. The documents of the sample file, of generated files and of a file of polar, antimeridian
and extreme vertices are compared byte for byte; the raw unit vectors of every document are
compared bit for bit as well, to show how often the two math libraries disagree at all and by
how many units in the last place. The generated files themselves must come out of
make_shoreline.exe as they come out of the Linux make_shoreline.

Wine runs headless in a new prefix in a temporary directory, removed at the end together with
the prefix's server. Exit status 0 when everything agrees, 1 otherwise.
"""

import argparse
import decimal
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from array import array
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

RUN_TIMEOUT_SECONDS = 300
OUTPUT = "output.xml"


class Wine:
    """A Wine prefix of its own, its server kept alive between runs and stopped at the end."""

    def __init__(self, root: Path):
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(
            WINEPREFIX=str(root / "prefix"),
            WINEARCH="win64",
            WINEDEBUG="-all",
            # No installer dialogs for the .NET and HTML runtimes, which a console program lacks.
            WINEDLLOVERRIDES="mscoree,mshtml=",
        )

    def quiet(self, *command: str) -> None:
        subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=RUN_TIMEOUT_SECONDS, check=False)

    def start(self) -> None:
        self.quiet("wineboot", "-i")
        self.quiet("wineserver", "-p")
        # The first program in a prefix starts helper processes that inherit its streams and keep
        # them open; on /dev/null they cannot hold a later run's pipes open.
        self.quiet("wine", "cmd", "/c", "exit")

    def stop(self) -> None:
        self.quiet("wineserver", "-k")


@dataclass
class Run:
    status: int
    stderr: bytes
    output: bytes | None  # output.xml's bytes; None when there is no such regular file


@dataclass
class Programs:
    wine: Wine
    linux: Path
    windows: Path

    def run(self, windows: bool, args: list[str], cwd: Path, program: str = "lurvo") -> Run:
        if windows:
            command = ["wine", str(self.windows / f"{program}.exe"), *args]
            env = self.wine.env
        else:
            command = [str(self.linux / program), *args]
            env = None
        done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=RUN_TIMEOUT_SECONDS, check=False)
        path = cwd / OUTPUT
        output = path.read_bytes() if path.is_file() else None
        return Run(done.returncode, done.stderr, output)


    def start_windows(self, args: list[str], cwd: Path) -> subprocess.Popen:
        return subprocess.Popen(["wine", str(self.windows / "lurvo.exe"), *args], cwd=cwd,
                                env=self.wine.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def windows_text(message: str) -> bytes:
    return message.replace("\n", "\r\n").encode()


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
    out = []
    edges = [269_999_999, 270_000_000, 270_000_001, 180_000_000, 180_000_001, 359_999_999]
    out.append(polygon_bytes(0, [(lon, lat) for lon in edges for lat in (0, 45 * deg, -89 * deg)],
                             wrap_flag=1))
    polygon_id = 1
    # Caps around both poles, whole turns of longitude, with and without wrapping, and exactly
    # on the poles, where x and y are products with cos(phi) of about 6e-17.
    for pole in (1, -1):
        for wrap_flag, west in ((0, -180 * deg), (1, 0)):
            for ring in range(40):
                lat = pole * (90 * deg - ring * 25_000)
                points = [(west + 360 * deg * i // 2000, lat) for i in range(2000)]
                out.append(polygon_bytes(polygon_id, points, wrap_flag))
                polygon_id += 1
        scatter = [(rng.randint(-180 * deg, 360 * deg), pole * rng.randint(85 * deg, 90 * deg))
                   for _ in range(40_000)]
        out.append(polygon_bytes(polygon_id, scatter, wrap_flag=1))
        polygon_id += 1
    # Rings across the antimeridian, both as stored beyond 180 degrees (wrapping) and as stored
    # on both sides of it, from pole to pole.
    for wrap_flag in (1, 0):
        for band in range(-90, 90, 5):
            points = []
            for i in range(2500):
                lon = 178 * deg + rng.randint(0, 4 * deg)
                if wrap_flag == 0 and lon > 180 * deg:
                    lon -= 360 * deg
                points.append((lon, band * deg + rng.randint(0, 5 * deg)))
            out.append(polygon_bytes(polygon_id, points, wrap_flag))
            polygon_id += 1
    # Whole degrees over the full range: the angles where sines and cosines come out near 0, 1/2
    # and 1, and where a last-place difference would change a sign or a rounding.
    grid = [(lon * deg, lat * deg) for lat in range(-90, 91) for lon in range(-180, 361)]
    out.append(polygon_bytes(polygon_id, grid, wrap_flag=1))
    polygon_id += 1
    # Nothing limits an angle: the largest stored values are converted as they are.
    limits = [-2**31, -2**31 + 1, -1, 0, 1, 2**31 - 1]
    out.append(polygon_bytes(polygon_id, [(lon, lat) for lon in limits for lat in limits],
                             wrap_flag=1))
    return b"".join(out)


@dataclass
class Case:
    name: str
    args: list[str]
    status: int
    message: str  # standard error as the Linux build writes it
    setup: Callable[[Path], None] = lambda _: None
    windows_only: bool = False  # Windows names files case-insensitively
    check: Callable[[Path], str | None] = lambda _: None  # extra check on the Windows run


@dataclass
class Results:
    failures: list[str] = field(default_factory=list)
    documents: int = 0
    document_bytes: int = 0
    vertices: int = 0
    components: int = 0
    differing_components: int = 0
    largest_ulps: int = 0
    largest_ulps_from_zero: int = 0  # among values of magnitude 0.001 or more
    largest_difference: float = 0.0
    sign_changes: int = 0
    smallest_margin: float = math.inf
    differing_digits: int = 0

    def fail(self, text: str) -> None:
        self.failures.append(text)
        print(f"FAIL {text}", flush=True)


def command_line_cases(sample: Path, generated: Path) -> list[Case]:
    sample_bytes = sample.read_bytes()
    large = generated.read_bytes()
    first_offset, first_id, _ = polygons_of(sample_bytes)[0]
    # Cut in the middle of the first polygon's fourth point: no full buffer load written.
    small_cut = sample_bytes[:first_offset + 36 + 3 * 8 + 5]
    # Cut inside a point list well past the writer's first buffer loads.
    offset, late_id, count = next(p for p in polygons_of(large) if p[0] > len(large) // 2
                                  and p[2] > 10)
    late_cut = large[:offset + 36 + (count // 2) * 8 + 3]
    old_document = b"<old/>\r\n" * 300_000

    def put(name: str, data: bytes) -> Callable[[Path], None]:
        return lambda d: (d / name).write_bytes(data)

    def both(*steps: Callable[[Path], None]) -> Callable[[Path], None]:
        def run_steps(d: Path) -> None:
            for step in steps:
                step(d)
        return run_steps

    def output_unchanged(d: Path) -> str | None:
        return None if (d / OUTPUT).read_bytes() == sample_bytes else "output.xml changed"

    def output_still_directory(d: Path) -> str | None:
        return None if (d / OUTPUT).is_dir() else "output.xml is no longer a directory"

    missing = "lurvo:  Could not find file {}.\n"
    usage = "usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n"
    itself = "lurvo:  Input file {} is the output file output.xml.\n"
    cannot_write = "lurvo:  Could not write file output.xml.\n"
    return [
        Case("no argument", [], 1, usage),
        Case("two arguments", ["a.b", "b.b"], 1, usage, put("a.b", sample_bytes)),
        Case("missing file", ["missing.b"], 1, missing.format("missing.b")),
        Case("directory as input", ["islands"], 1, missing.format("islands"),
             lambda d: (d / "islands").mkdir()),
        Case("empty input", ["empty.b"], 0, "", put("empty.b", b"")),
        Case("partial header only", ["short.b"], 0, "", put("short.b", sample_bytes[:35])),
        Case("sample", ["islands.b"], 0, "", put("islands.b", sample_bytes)),
        Case("longer old output.xml replaced", ["islands.b"], 0, "",
             both(put("islands.b", sample_bytes), put(OUTPUT, old_document))),
        Case("point list cut early", ["cut.b"], 1,
             f"lurvo:  Error reading file cut.b for polygon {first_id}, point 3.\n",
             put("cut.b", small_cut)),
        Case("point list cut late", ["cut.b"], 1,
             f"lurvo:  Error reading file cut.b for polygon {late_id}, point {count // 2}.\n",
             put("cut.b", late_cut)),
        # Seen through Wine, a Linux file whose reads fail: the read-error branch of ReadFile.
        Case("input that cannot be read", ["/proc/self/mem"], 1,
             "lurvo:  Error reading file /proc/self/mem.\n"),
        Case("output.xml is a directory", ["islands.b"], 1, cannot_write,
             both(put("islands.b", sample_bytes), lambda d: (d / OUTPUT).mkdir()),
             check=output_still_directory),
        Case("output.xml on a full device", ["islands.b"], 1, cannot_write,
             both(put("islands.b", sample_bytes), lambda d: (d / OUTPUT).symlink_to("/dev/full"))),
        Case("input is output.xml", [OUTPUT], 1, itself.format(OUTPUT), put(OUTPUT, sample_bytes),
             check=output_unchanged),
        Case("input is output.xml by a hard link", ["linked.b"], 1, itself.format("linked.b"),
             both(put(OUTPUT, sample_bytes), lambda d: os.link(d / OUTPUT, d / "linked.b")),
             check=output_unchanged),
        Case("input is output.xml in other case", ["OUTPUT.XML"], 1, itself.format("OUTPUT.XML"),
             put(OUTPUT, sample_bytes), windows_only=True, check=output_unchanged),
    ]


def run_case(programs: Programs, case: Case, root: Path, results: Results) -> None:
    runs = {}
    for windows in (True, False) if not case.windows_only else (True,):
        work = root / ("win" if windows else "linux")
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir()
        case.setup(work)
        runs[windows] = programs.run(windows, case.args, work)
        if windows and (problem := case.check(work)):
            results.fail(f"{case.name}: {problem}")
        shutil.rmtree(work)
    win = runs[True]
    problems = []
    if win.status != case.status:
        problems.append(f"status {win.status}, expected {case.status}")
    if win.stderr != windows_text(case.message):
        problems.append(f"standard error {win.stderr!r}, expected {windows_text(case.message)!r}")
    if False in runs:
        linux = runs[False]
        if (linux.status, linux.stderr) != (case.status, case.message.encode()):
            problems.append(f"Linux build: status {linux.status}, standard error {linux.stderr!r}")
        if win.output != linux.output:
            problems.append("output.xml differs from the Linux build's "
                            f"({describe(win.output)} against {describe(linux.output)})")
    if problems:
        results.fail(f"{case.name}: " + "; ".join(problems))
    else:
        print(f"ok   {case.name}: status {case.status}, output.xml {describe(win.output)}",
              flush=True)


def wait_for(condition: Callable[[], bool], seconds: float = 60) -> bool:
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def check_sharing(programs: Programs, root: Path, results: Results) -> None:
    """While one lurvo.exe waits for more input with output.xml open, other processes may
    still read that output.xml and write it: the converter denies nobody access.

    The first run reads a named pipe that is fed one header and one of its two points, so it
    has created output.xml and waits in the middle of a polygon. A second run reads that
    output.xml as its input (it must share reading), a third writes its own document over it
    (it must share writing). Then the pipe gets the last point and the first run ends normally.
    """
    work = root / "sharing"
    elsewhere = root / "elsewhere"
    work.mkdir()
    elsewhere.mkdir()
    os.mkfifo(work / "feed.b")
    (work / "small.b").write_bytes(polygon_bytes(1, [(1, 2)]))
    problems = []
    # Opened for reading and writing, the pipe never blocks its opener and stays open when
    # lurvo.exe opens it; closing it is the end of lurvo.exe's input.
    feed = os.open(work / "feed.b", os.O_RDWR)
    os.write(feed, header_bytes(7, 2) + struct.pack(">2i", 10, 20))
    first = programs.start_windows(["feed.b"], work)
    try:
        if wait_for(lambda: (work / OUTPUT).exists()):
            reader = programs.run(True, [str(work / OUTPUT)], elsewhere)
            writer = programs.run(True, ["small.b"], work)
        else:
            reader = writer = Run(-1, b"output.xml never appeared", None)
        os.write(feed, struct.pack(">2i", 30, 40))
        os.close(feed)
        _, first_error = first.communicate(timeout=RUN_TIMEOUT_SECONDS)
        first_status = first.returncode
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
    for name, status, error in (("reading it", reader.status, reader.stderr),
                                ("writing it", writer.status, writer.stderr),
                                ("the run that had it open", first_status, first_error)):
        if (status, error) != (0, b""):
            problems.append(f"{name}: status {status}, standard error {error!r}")
    shutil.rmtree(work)
    shutil.rmtree(elsewhere)
    if problems:
        results.fail("output.xml shared while open: " + "; ".join(problems))
    else:
        print("ok   output.xml shared while open: read and written by others, status 0",
              flush=True)


def describe(output: bytes | None) -> str:
    return "absent" if output is None else f"{len(output)} bytes"


def ordered(bits: int) -> int:
    """The IEEE double's bits as an integer that counts in the order of the values."""
    return -(bits & 0x7FFF_FFFF_FFFF_FFFF) if bits >> 63 else bits


def as_double(bits: int) -> float:
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def margin(a: float, b: float) -> float:
    """How far `a` lies from the nearest value where its five-decimal text changes, in units of
    its difference from `b`: above 1, `b` is written as `a` is.

    The text changes at the halves between five-decimal values, (k + 1/2) * 10^-5, the nearest
    of which lies at floor(a * 10^5) + 1/2 in units of 10^-5, and at zero for its minus sign.
    The intermediate rounding to 17 significant digits moves a half by at most 5 * 10^-18 for
    values within [-1, 1], below the differences that occur here.
    """
    # Decimal holds a double exactly; 100 digits keep every difference that matters here.
    with decimal.localcontext(decimal.Context(prec=100)):
        exact = decimal.Decimal(a)
        scaled = exact.scaleb(5)
        floor = scaled.to_integral_value(decimal.ROUND_FLOOR)
        to_half = abs(scaled - floor - decimal.Decimal("0.5"))
        distance = min(to_half.scaleb(-5), abs(exact))
        return float(distance / abs(exact - decimal.Decimal(b)))


def compare_document(programs: Programs, name: str, data: bytes, root: Path,
                     results: Results) -> None:
    outputs = {}
    dumps = {}
    for windows in (True, False):
        work = root / ("win" if windows else "linux")
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir()
        (work / "in.b").write_bytes(data)
        run = programs.run(windows, ["in.b"], work)
        if run.status != 0 or run.stderr:
            results.fail(f"document {name}: {'Windows' if windows else 'Linux'} build "
                         f"ended with status {run.status}, standard error {run.stderr!r}")
            return
        outputs[windows] = run.output or b""
        dump = programs.run(windows, ["in.b", "vectors.bin"], work, program="dump_unit_vectors")
        if dump.status != 0:
            results.fail(f"document {name}: dump_unit_vectors ended with status {dump.status}")
            return
        dumps[windows] = array("Q")
        dumps[windows].frombytes((work / "vectors.bin").read_bytes())
        shutil.rmtree(work)

    if sys.byteorder != "little":
        for values in dumps.values():
            values.byteswap()
    differing = [(i, a, b) for i, (a, b) in enumerate(zip(dumps[True], dumps[False])) if a != b]
    ulps = max((abs(ordered(a) - ordered(b)) for _, a, b in differing), default=0)
    largest = max((abs(as_double(a) - as_double(b)) for _, a, b in differing), default=0.0)
    results.largest_ulps_from_zero = max(
        [results.largest_ulps_from_zero] +
        [abs(ordered(a) - ordered(b)) for _, a, b in differing if abs(as_double(b)) >= 0.001])
    results.largest_difference = max(results.largest_difference, largest)
    results.sign_changes += sum(1 for _, a, b in differing if (a >> 63) != (b >> 63))
    results.smallest_margin = min([results.smallest_margin] +
                                  [margin(as_double(a), as_double(b)) for _, a, b in differing])
    vertices = outputs[False].count(b"<point ")
    results.documents += 1
    results.document_bytes += len(outputs[False])
    results.vertices += vertices
    results.components += len(dumps[False])
    results.differing_components += len(differing)
    results.largest_ulps = max(results.largest_ulps, ulps)
    figures = (f"{len(outputs[False])} bytes, {vertices} vertices, {len(differing)} of "
               f"{len(dumps[False])} components differ in their bits (at most {ulps} ulp, "
               f"{largest:.3g} in value)")
    if len(dumps[True]) != len(dumps[False]) or len(dumps[False]) != 3 * vertices:
        results.fail(f"document {name}: the dumps hold {len(dumps[True])} and "
                     f"{len(dumps[False])} components for {vertices} vertices")
    if outputs[True] == outputs[False]:
        print(f"ok   document {name}: identical; {figures}", flush=True)
        return
    changed = differing_points(outputs[True], outputs[False])
    results.differing_digits += len(changed)
    results.fail(f"document {name} differs from the Linux build's in {len(changed)} "
                 f"lines; {figures}")
    by_vertex = {}
    for i, a, b in differing:
        by_vertex.setdefault(i // 3, []).append(("xyz"[i % 3], a, b))
    for vertex, win_line, linux_line in changed[:20]:
        raw = ", ".join(f"{axis}: {as_double(a)!r} (Windows) / {as_double(b)!r} (Linux), "
                        f"{abs(ordered(a) - ordered(b))} ulp"
                        for axis, a, b in by_vertex.get(vertex, []))
        print(f"     vertex {vertex}: {win_line!r} against {linux_line!r}; {raw or 'same bits'}")


def differing_points(win: bytes, linux: bytes) -> list[tuple[int, bytes, bytes]]:
    """(vertex index, Windows line, Linux line) of the lines that differ, in document order."""
    changed = []
    vertex = -1
    win_lines = win.split(b"\r\n")
    linux_lines = linux.split(b"\r\n")
    for win_line, linux_line in zip(win_lines, linux_lines):
        if linux_line.startswith(b"<point "):
            vertex += 1
        if win_line != linux_line:
            changed.append((vertex, win_line, linux_line))
    if len(win_lines) != len(linux_lines):
        changed.append((vertex, f"{len(win_lines)} lines".encode(),
                        f"{len(linux_lines)} lines".encode()))
    return changed


def generate(programs: Programs, seed: int, vertices: int, root: Path, results: Results) -> Path:
    """The generated file of `seed`, made by the Linux make_shoreline; make_shoreline.exe must
    write the same bytes, as the tool promises for every platform."""
    paths = {}
    for windows in (True, False):
        paths[windows] = root / f"generated-{seed}-{'win' if windows else 'linux'}.b"
        run = programs.run(windows, [str(paths[windows]), str(vertices), str(seed)], root,
                           program="make_shoreline")
        if run.status != 0:
            raise RuntimeError(f"make_shoreline ended with status {run.status}: {run.stderr!r}")
    if paths[True].read_bytes() != paths[False].read_bytes():
        results.fail(f"make_shoreline.exe, seed {seed}: not the bytes of the Linux build")
    else:
        print(f"ok   make_shoreline.exe, seed {seed}: the same {paths[False].stat().st_size} bytes",
              flush=True)
    paths[True].unlink()
    return paths[False]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linux-build", type=Path, required=True,
                        help="build directory of lurvo, make_shoreline, dump_unit_vectors")
    parser.add_argument("--windows-build", type=Path, required=True,
                        help="build directory of lurvo.exe and dump_unit_vectors.exe")
    parser.add_argument("--sample", type=Path,
                        default=Path(__file__).resolve().parents[2] / "data/synthetic_islands.b")
    parser.add_argument("--vertices", type=int, default=1_000_000,
                        help="vertices of each generated file (default 1000000)")
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3, 4, 5, 6, 7, 8])
    options = parser.parse_args()
    linux = options.linux_build.resolve()
    windows = options.windows_build.resolve()
    sample = options.sample.resolve()

    results = Results()
    with tempfile.TemporaryDirectory(prefix="lurvo-wine-") as temporary:
        root = Path(temporary)
        wine = Wine(root)
        wine.start()
        try:
            programs = Programs(wine, linux, windows)
            generated = {seed: generate(programs, seed, options.vertices, root, results)
                         for seed in options.seeds}
            for case in command_line_cases(sample, generated[options.seeds[0]]):
                run_case(programs, case, root, results)
            check_sharing(programs, root, results)
            compare_document(programs, "sample", sample.read_bytes(), root, results)
            compare_document(programs, "poles, antimeridian, limits", extreme_polygons(), root,
                             results)
            for seed, path in generated.items():
                compare_document(programs, f"generated, seed {seed}", path.read_bytes(), root,
                                 results)
                path.unlink()
        finally:
            wine.stop()

    print(f"documents compared byte for byte: {results.documents}, {results.document_bytes} "
          f"bytes, {results.vertices} vertices")
    print(f"unit-vector components compared bit for bit: {results.components}, of which "
          f"{results.differing_components} differ: at most {results.largest_ulps} ulp "
          f"({results.largest_ulps_from_zero} ulp where the magnitude is 0.001 or more), at most "
          f"{results.largest_difference:.3g} in value, {results.sign_changes} in sign")
    print(f"closest approach of a differing component to a change of its text: "
          f"{results.smallest_margin:.3g} times its difference")
    print(f"document lines that differ between the builds: {results.differing_digits}")
    if results.failures:
        print(f"{len(results.failures)} Windows test(s) failed")
        return 1
    print("all Windows tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
