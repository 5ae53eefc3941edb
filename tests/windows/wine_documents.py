"""The documents of the Windows and the Linux build compared byte for byte, and their raw unit
vectors (dump_unit_vectors) bit for bit: both compute lurvo's own correctly rounded sines and
cosines, so every component must be identical (a difference is a failure, reported with how
close it came to changing a digit); make_shoreline.exe's files against make_shoreline's; and
the builds of the vector kernels that each build takes on a processor."""

import decimal
import struct
import sys
from array import array
from dataclasses import dataclass
from pathlib import Path

from wine import Linux, Run, Windows, describe, fresh_directory, on_processor, report


def ordered(bits: int) -> int:
    """The IEEE double's bits as an integer that counts in the order of the values."""
    return -(bits & 0x7FFF_FFFF_FFFF_FFFF) if bits >> 63 else bits


def as_double(bits: int) -> float:
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def margin(a: float, b: float) -> float:
    """How far `a` lies from the nearest turn of its five-decimal text, in units of its
    difference from `b`: above 1, `b` is written as `a` is.

    The text turns at the halves between five-decimal values, (k + 1/2) * 10^-5, and at zero
    for its minus sign. The intermediate rounding to 17 significant digits moves a half by at
    most 5 * 10^-18 for values within [-1, 1], below the differences that occur here.
    """
    # Decimal holds a double exactly; 100 digits keep every difference that matters here.
    with decimal.localcontext(decimal.Context(prec=100)):
        exact = decimal.Decimal(a)
        scaled = exact.scaleb(5)
        half = scaled.to_integral_value(decimal.ROUND_FLOOR) + decimal.Decimal("0.5")
        distance = min(abs(scaled - half).scaleb(-5), abs(exact))
        return float(distance / abs(exact - decimal.Decimal(b)))


@dataclass
class Figures:
    """The two builds' raw unit vectors, added up over every document compared."""

    documents: int = 0
    components: int = 0
    differing: int = 0
    largest_ulps: int = 0  # among components of magnitude 0.001 or more
    largest_difference: float = 0.0
    sign_changes: int = 0
    smallest_margin: float = float("inf")

    def add(self, win: int, linux: int) -> None:
        """One component whose bits differ, as the two builds' bits."""
        a, b = as_double(win), as_double(linux)
        self.differing += 1
        if abs(b) >= 0.001:
            self.largest_ulps = max(self.largest_ulps, abs(ordered(win) - ordered(linux)))
        self.largest_difference = max(self.largest_difference, abs(a - b))
        self.sign_changes += (win >> 63) != (linux >> 63)
        self.smallest_margin = min(self.smallest_margin, margin(a, b))

    def summary(self) -> str:
        if self.differing == 0:
            return (
                f"unit-vector components of {self.documents} documents compared bit for bit: "
                f"{self.components}, every one identical"
            )
        return (
            f"unit-vector components of {self.documents} documents compared bit for bit: "
            f"{self.components}, of which {self.differing} differ: by at most "
            f"{self.largest_ulps} ulp where the magnitude is 0.001 or more, at most "
            f"{self.largest_difference:.3g} in value, {self.sign_changes} in sign; the closest a "
            f"differing component came to a change of its text: {self.smallest_margin:.3g} times "
            "its difference"
        )


def convert_and_dump(
    side: Linux | Windows, data: bytes, work: Path, dump: bool
) -> tuple[Run, array, list[str]]:
    """The document of `data` and, with `dump`, its raw unit vectors, as one build makes them,
    and what went wrong on the way."""
    fresh_directory(work)
    (work / "in.b").write_bytes(data)
    runs = [("lurvo", side.run("lurvo", ["in.b"], work))]
    if dump:
        runs.append(
            ("dump_unit_vectors", side.run("dump_unit_vectors", ["in.b", "vectors.bin"], work))
        )
    vectors = array("Q")
    if (work / "vectors.bin").exists():
        vectors.frombytes((work / "vectors.bin").read_bytes())
    if sys.byteorder != "little":
        vectors.byteswap()
    problems = [
        f"{side.label}: {program} ended with status {r.status}, standard error {r.stderr!r}"
        for program, r in runs
        if r.status != 0 or r.stderr
    ]
    return runs[0][1], vectors, problems


def compare_document(
    name: str,
    data: bytes | Path,
    linux: Linux,
    windows: Windows,
    root: Path,
    figures: Figures | None,
) -> None:
    """The documents of `data` (or of the file it names) byte for byte; with `figures`, the raw
    unit vectors too, counted where their bits differ."""
    data = data.read_bytes() if isinstance(data, Path) else data
    dump = figures is not None
    win, win_vectors, problems = convert_and_dump(windows, data, root / "win", dump)
    lin, lin_vectors, linux_problems = convert_and_dump(linux, data, root / "linux", dump)
    problems += linux_problems
    document = lin.output or b""
    vertices = document.count(b"<point ")
    if win.output != document:
        lines = zip((win.output or b"").split(b"\r\n"), document.split(b"\r\n"))
        changed = [(a, b) for a, b in lines if a != b]
        for a, b in changed[:10]:
            print(f"     {a!r} (Windows) against {b!r} (Linux)")
        problems.append(
            f"{describe(win.output)} against the Linux build's {describe(lin.output)}, {len(changed)} lines differ"
        )
    text = f"{len(document)} bytes, {vertices} vertices"
    if figures is not None:
        if not len(win_vectors) == len(lin_vectors) == 3 * vertices:
            problems.append(
                f"the dumps hold {len(win_vectors)} and {len(lin_vectors)} components "
                f"for {vertices} vertices"
            )
        differing = [(a, b) for a, b in zip(win_vectors, lin_vectors) if a != b]
        figures.documents += 1
        figures.components += len(lin_vectors)
        for a, b in differing:
            figures.add(a, b)
        if differing:
            problems.append(f"{len(differing)} raw unit-vector components differ in their bits")
        text += ", every raw unit-vector component identical"
    report(f"document {name}{on_processor(windows.processor)}", problems, f"identical; {text}")


def widest_build_of_this_processor() -> str:
    """The build of the vector kernels that this processor's feature flags (as Linux reports
    them) call for: a reference apart from the programs' own choice."""
    flags = set()
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("flags"):
            flags = set(line.split(":", 1)[1].split())
            break
    for build, needs in (("avx512", {"avx512f", "fma"}), ("avx2", {"avx2", "fma"})):
        if needs <= flags:
            return build
    return "baseline"


def check_chosen_builds(windows: Windows, linux: Linux, expected: str, root: Path) -> str:
    """On one processor, lurvo.exe takes the build `expected` of its block path and of its sine
    and cosine, as the Linux build does there (dump_unit_vectors --chosen-builds reports the very kernels that a
    conversion run calls). Returns what lurvo.exe's block path took."""
    work = fresh_directory(root / "builds")
    wanted = f"block path: {expected}\nsin and cos: {expected}\n"
    problems = []
    taken = "unknown"
    for side in (windows, linux):
        run = side.run("dump_unit_vectors", ["--chosen-builds"], work)
        shown = run.stdout.decode(errors="replace").replace("\r\n", "\n")
        if side is windows and shown.startswith("block path: "):
            taken = shown.splitlines()[0].removeprefix("block path: ")
        if (run.status, shown, run.stderr) != (0, wanted, b""):
            problems.append(f"{side.label}: status {run.status}, {shown!r}, {run.stderr!r}")
    report(
        f"builds of the vector kernels taken{on_processor(windows.processor)}",
        problems,
        f"{expected} by both programs",
    )
    return taken


def generate(seed: int, vertices: int, linux: Linux, windows: Windows, root: Path) -> Path:
    """The generated file of `seed`, made by the Linux make_shoreline; make_shoreline.exe must
    write the same bytes, as the tool promises for every platform."""
    paths = {}
    for side in (windows, linux):
        paths[side] = root / f"generated-{seed}-{side.label.split(',')[0]}.b"
        run = side.run("make_shoreline", [str(paths[side]), str(vertices), str(seed)], root)
        if run.status != 0:
            raise RuntimeError(f"make_shoreline ended with status {run.status}: {run.stderr!r}")
    same = paths[windows].read_bytes() == paths[linux].read_bytes()
    size = paths[linux].stat().st_size
    report(
        f"make_shoreline.exe, seed {seed}",
        [] if same else ["not the bytes of the Linux build"],
        f"the same {size} bytes",
    )
    paths[windows].unlink()
    return paths[linux]
