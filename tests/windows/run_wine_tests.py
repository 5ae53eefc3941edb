#!/usr/bin/env python3
"""Runs the Windows build of lurvo under Wine and holds it against the Linux build.

    run_wine_tests.py --linux-build build --windows-build build-windows [--vertices N]

Each command-line case of the table runs in fresh directories set up alike, under Wine and with
the Linux lurvo: the exit status and message it states, and output.xml byte for byte the same as
the Linux build's. lurvo.exe writes messages to a pipe in UTF-8 with each line feed as carriage
return and line feed, and to a console in UTF-16; console cases run with standard error on a
terminal, which Wine makes a console. A case whose arguments go beyond ASCII runs under two Wine
locales, C.UTF-8 (code page 1252) and ja_JP.UTF-8 (932), which a probe confirms, and with both
lurvo.exe and lurvo_without_manifest.exe (as Windows before 10 version 1903 runs it, ignoring
the manifest's UTF-8 code page, which Wine honours).

The documents of the sample, of generated files and of a file of polar, antimeridian and extreme
vertices are compared byte for byte; their raw unit vectors (dump_unit_vectors) bit for bit as
well, to show how often the two math libraries disagree at all and by how many units in the last
place. make_shoreline.exe must write the generated files as the Linux make_shoreline does.

A Windows run whose standard error shows Wine's own crash marker while lurvo produced nothing (no
message of its own, output.xml as before) is run once more, and the log says so; any other
difference fails at once. Wine runs headless in a new prefix in a temporary directory, removed
at the end with the prefix's server. Exit status 0 when everything agrees, 1 otherwise.
"""

import argparse
import decimal
import math
import os
import pty
import random
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import tty
from array import array
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

RUN_TIMEOUT_SECONDS = 300
CONSOLE_QUIET_SECONDS = 0.5
OUTPUT = "output.xml"
# Wine takes its ANSI code page from the host's locale.
CODE_PAGES = {"C.UTF-8": 1252, "ja_JP.UTF-8": 932}
DEFAULT_LOCALE = "C.UTF-8"
# What Wine prints when a process dies of an unhandled exception, before its debugger starts.
WINE_CRASH = re.compile(rb"^wine: [^\n]*starting debugger", re.MULTILINE)
# Every message of lurvo's begins with one of these.
LURVO_MESSAGE = re.compile(rb"^(lurvo|usage):", re.MULTILINE)


@dataclass
class Run:
    status: int
    stderr: bytes
    output: bytes | None  # output.xml's bytes; None when there is no such regular file
    stdout: bytes = b""
    rerun: bool = False  # run once more after Wine crashed


def read_output(directory: Path) -> bytes | None:
    path = directory / OUTPUT
    return path.read_bytes() if path.is_file() else None


def run_process(command: list[str], cwd: Path, env: dict | None, console: bool = False) -> Run:
    """Runs `command` with standard input on /dev/null, standard output on a pipe and standard
    error on a pipe, or on a terminal when `console` (then standard output is on /dev/null, and
    the bytes that reach the terminal are returned)."""
    if not console:
        done = subprocess.run(
            command,
            cwd=cwd,
            env=env,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=RUN_TIMEOUT_SECONDS,
            check=False,
        )
        return Run(done.returncode, done.stderr, read_output(cwd), done.stdout)
    leader, follower = pty.openpty()
    tty.setraw(follower)  # the bytes as the console wrote them, no line discipline between
    shown = b""
    try:
        with subprocess.Popen(
            command,
            cwd=cwd,
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=follower,
        ) as process:
            # The terminal stays open on this side too, so that no process closing it (or a
            # helper of Wine's keeping it) decides when reading ends: that is once the program
            # has ended and the console has written nothing more for a while.
            deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
            quiet_since = None
            while time.monotonic() < deadline:
                if select.select([leader], [], [], 0.1)[0]:
                    shown += os.read(leader, 65536)
                    quiet_since = None
                elif process.poll() is not None:
                    quiet_since = quiet_since or time.monotonic()
                    if time.monotonic() - quiet_since > CONSOLE_QUIET_SECONDS:
                        break
            status = process.wait(timeout=RUN_TIMEOUT_SECONDS)
    finally:
        os.close(follower)
        os.close(leader)
    return Run(status, shown, read_output(cwd))


def console_text(shown: bytes) -> str:
    """What a terminal shows of the bytes Wine's console wrote to it, on one line: a move of the
    cursor to the right is that many blanks; every other control sequence and the carriage
    returns are dropped."""
    moved = re.sub(rb"\x1b\[([0-9]*)C", lambda m: b" " * int(m.group(1) or 1), shown)
    return (
        re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", moved)
        .replace(b"\r", b"")
        .decode("utf-8", "backslashreplace")
    )


class Wine:
    """A Wine prefix of its own, its server kept alive between runs and stopped at the end."""

    def __init__(self, root: Path):
        self.env = {
            k: v
            for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE") and not k.startswith("LC_")
        }
        self.env.update(
            WINEPREFIX=str(root / "prefix"),
            WINEARCH="win64",
            WINEDEBUG="-all",
            # No installer dialogs for the .NET and HTML runtimes, which a console program lacks.
            WINEDLLOVERRIDES="mscoree,mshtml=",
            LANG=DEFAULT_LOCALE,
        )

    def env_in(self, locale: str) -> dict:
        return {**self.env, "LANG": locale}

    def quiet(self, *command: str) -> None:
        subprocess.run(
            command,
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=RUN_TIMEOUT_SECONDS,
            check=False,
        )

    def start(self) -> None:
        # The persistent server first: started after wineboot, while wineboot's own server still
        # lingers, it would leave that one in charge, which ends a few seconds after each run, so
        # that every later run starts Wine's services anew (seconds each).
        Path(self.env["WINEPREFIX"]).mkdir(exist_ok=True)
        self.quiet("wineserver", "-p")
        self.quiet("wineboot", "-i")
        # The first program in a prefix starts helper processes that inherit its streams and keep
        # them open; on /dev/null they cannot hold a later run's pipes open.
        self.quiet("wine", "cmd", "/c", "exit")

    def stop(self) -> None:
        self.quiet("wineserver", "-k")


class Linux:
    label = "Linux"

    def __init__(self, build: Path):
        self.build = build

    def run(self, program: str, args: list[str], cwd: Path, console: bool = False) -> Run:
        return run_process([str(self.build / program), *args], cwd, None, console)


def windows_path(path: Path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def utf16_units(text: str) -> str:
    """`text` as the probe takes a name: UTF-16 units, four hexadecimal digits each."""
    return text.encode("utf-16-be", "surrogatepass").hex()


def spellable_on_unix(text: str) -> bool:
    try:
        text.encode("utf-8")
        return True
    except UnicodeEncodeError:  # an unpaired surrogate
        return False


class Windows:
    """The Windows programs under Wine in one locale, with one build of lurvo.exe."""

    def __init__(
        self, wine: Wine, build: Path, locale: str = DEFAULT_LOCALE, lurvo: str = "lurvo.exe"
    ):
        self.wine = wine
        self.build = build
        self.locale = locale
        self.lurvo = lurvo
        self.label = f"{Path(lurvo).name}, {locale}"

    def program(self, name: str) -> Path:
        helpers = {
            "wine_probe": "tests/windows/wine_probe.exe",
            "wide_names_test": "tests/windows/wide_names_test.exe",
        }
        return self.build / (self.lurvo if name == "lurvo" else helpers.get(name, f"{name}.exe"))

    def command(self, program: str, args: list[str]) -> list[str]:
        if all(map(spellable_on_unix, args)):
            return ["wine", str(self.program(program)), *args]
        # The probe passes the name to CreateProcessW as the UTF-16 it is.
        (name,) = args
        return [
            "wine",
            str(self.program("wine_probe")),
            "start",
            windows_path(self.program(program)),
            utf16_units(name),
        ]

    def run(self, program: str, args: list[str], cwd: Path, console: bool = False) -> Run:
        before = read_output(cwd)
        run = run_process(self.command(program, args), cwd, self.wine.env_in(self.locale), console)
        if wine_crashed(run, before):
            marker = WINE_CRASH.search(run.stderr).group().decode(errors="replace")
            print(
                f"     rerun once: Wine crashed before {program} produced anything "
                f"({self.label}, {' '.join(args)}): {marker}",
                flush=True,
            )
            run = run_process(
                self.command(program, args), cwd, self.wine.env_in(self.locale), console
            )
            run.rerun = True
        return run

    def start(self, args: list[str], cwd: Path) -> subprocess.Popen:
        return subprocess.Popen(
            self.command("lurvo", args),
            cwd=cwd,
            env=self.wine.env_in(self.locale),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )


def wine_crashed(run: Run, output_before: bytes | None) -> bool:
    """Wine's crash marker, and nothing of the program's: no message, output.xml unchanged."""
    return (
        WINE_CRASH.search(run.stderr) is not None
        and LURVO_MESSAGE.search(run.stderr) is None
        and run.output == output_before
    )


class Results:
    def __init__(self):
        self.failures: list[str] = []

    def fail(self, text: str) -> None:
        self.failures.append(text)
        print(f"FAIL {text}", flush=True)

    def check(self, name: str, problems: list[str], success: str) -> None:
        if problems:
            self.fail(f"{name}: " + "; ".join(problems))
        else:
            print(f"ok   {name}: {success}", flush=True)


def fresh_directory(path: Path) -> Path:
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def describe(output: bytes | None) -> str:
    return "absent" if output is None else f"{len(output)} bytes"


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
    out.append(
        polygon_bytes(
            0, [(lon, lat) for lon in edges for lat in (0, 45 * deg, -89 * deg)], wrap_flag=1
        )
    )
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
        scatter = [
            (rng.randint(-180 * deg, 360 * deg), pole * rng.randint(85 * deg, 90 * deg))
            for _ in range(40_000)
        ]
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
    limits = [-(2**31), -(2**31) + 1, -1, 0, 1, 2**31 - 1]
    out.append(
        polygon_bytes(polygon_id, [(lon, lat) for lon in limits for lat in limits], wrap_flag=1)
    )
    return b"".join(out)


@dataclass
class Case:
    name: str
    args: list[str]  # lurvo.exe's; the Linux build gets each "\\" as "/"
    status: int
    message: str  # standard error, each line ending in "\n", paths as in `args`
    setup: Callable[[Path], None] = lambda _: None
    cwd: str = "."  # where lurvo runs, within the case's directory
    windows_only: bool = False
    console: bool = False  # standard error on a terminal (a console); Windows only
    check: Callable[[Path], str | None] = lambda _: None  # extra check on the Windows run


def linux_form(text: str) -> str:
    return text.replace("\\", "/")


def within(d: Path, name: str) -> Path:
    """The "/"- or "\\"-separated `name` within `d`, any ".." resolved."""
    return Path(os.path.normpath(d / linux_form(name)))


def put(name: str, data: bytes) -> Callable[[Path], None]:
    """Writes `data` to `name`, making its folders."""

    def write(d: Path) -> None:
        within(d, name).parent.mkdir(parents=True, exist_ok=True)
        within(d, name).write_bytes(data)

    return write


def folders(*names: str) -> Callable[[Path], None]:
    return lambda d: [within(d, n).mkdir(parents=True, exist_ok=True) for n in names]


def both(*steps: Callable[[Path], None]) -> Callable[[Path], None]:
    return lambda d: [step(d) for step in steps]


MISSING = "lurvo:  Could not find file {}.\n"
USAGE = "usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n"
ITSELF = "lurvo:  Input file {} is the output file output.xml.\n"
CANNOT_WRITE = "lurvo:  Could not write file output.xml.\n"

# (argument, folder where lurvo runs) of the names beyond ASCII: Latin, Cyrillic, CJK, beyond
# the Basic Multilingual Plane, in a folder, and up and down through folders.
NAMES = [
    ("côte.b", "."),
    ("море.b", "."),
    ("海岸.b", "."),
    ("🌊 wave.b", "."),
    ("море\\côte.b", "."),
    ("..\\海岸\\plain.b", "côte"),
]


def command_line_cases(sample: bytes, large: bytes) -> list[Case]:
    first_offset, first_id, _ = polygons_of(sample)[0]
    # Cut in the middle of the first polygon's fourth point: no full buffer load written.
    small_cut = sample[: first_offset + 36 + 3 * 8 + 5]
    # Cut inside a point list well past the writer's first buffer loads.
    offset, late_id, count = next(
        p for p in polygons_of(large) if p[0] > len(large) // 2 and p[2] > 10
    )
    late_cut = large[: offset + 36 + (count // 2) * 8 + 3]

    def output_unchanged(d: Path) -> str | None:
        return None if read_output(d) == sample else "output.xml changed"

    def output_still_directory(d: Path) -> str | None:
        return None if (d / OUTPUT).is_dir() else "output.xml is no longer a directory"

    cases = [
        Case("no argument", [], 1, USAGE),
        Case("two arguments", ["a.b", "b.b"], 1, USAGE, put("a.b", sample)),
        Case("missing file", ["missing.b"], 1, MISSING.format("missing.b")),
        Case("directory as input", ["islands"], 1, MISSING.format("islands"), folders("islands")),
        Case("empty input", ["empty.b"], 0, "", put("empty.b", b"")),
        Case("partial header only", ["short.b"], 0, "", put("short.b", sample[:35])),
        Case("sample", ["islands.b"], 0, "", put("islands.b", sample)),
        Case(
            "longer old output.xml replaced",
            ["islands.b"],
            0,
            "",
            both(put("islands.b", sample), put(OUTPUT, b"<old/>\r\n" * 300_000)),
        ),
        Case(
            "point list cut early",
            ["cut.b"],
            1,
            f"lurvo:  Error reading file cut.b for polygon {first_id}, point 3.\n",
            put("cut.b", small_cut),
        ),
        Case(
            "point list cut late",
            ["cut.b"],
            1,
            f"lurvo:  Error reading file cut.b for polygon {late_id}, point {count // 2}.\n",
            put("cut.b", late_cut),
        ),
        # Seen through Wine, a Linux file whose reads fail: the read-error branch of ReadFile.
        Case(
            "input that cannot be read",
            ["/proc/self/mem"],
            1,
            "lurvo:  Error reading file /proc/self/mem.\n",
        ),
        Case(
            "output.xml is a directory",
            ["islands.b"],
            1,
            CANNOT_WRITE,
            both(put("islands.b", sample), folders(OUTPUT)),
            check=output_still_directory,
        ),
        Case(
            "output.xml on a full device",
            ["islands.b"],
            1,
            CANNOT_WRITE,
            both(put("islands.b", sample), lambda d: (d / OUTPUT).symlink_to("/dev/full")),
        ),
        Case(
            "input is output.xml",
            [OUTPUT],
            1,
            ITSELF.format(OUTPUT),
            put(OUTPUT, sample),
            check=output_unchanged,
        ),
        Case(
            "input is output.xml by a hard link",
            ["linked.b"],
            1,
            ITSELF.format("linked.b"),
            both(put(OUTPUT, sample), lambda d: os.link(d / OUTPUT, d / "linked.b")),
            check=output_unchanged,
        ),
        Case(
            "input is output.xml in other case",
            ["OUTPUT.XML"],
            1,
            ITSELF.format("OUTPUT.XML"),
            put(OUTPUT, sample),
            windows_only=True,
            check=output_unchanged,
        ),
        Case(
            "input is output.xml through ..\\海岸",
            ["..\\海岸\\output.xml"],
            1,
            ITSELF.format("..\\海岸\\output.xml"),
            put("海岸\\output.xml", sample),
            cwd="海岸",
            check=lambda d: output_unchanged(d / "海岸"),
        ),
    ]
    for name, cwd in NAMES:
        where = f"{cwd}/{linux_form(name)}"
        folder = folders(cwd, os.path.dirname(where))
        cases += [
            Case(name, [name], 0, "", both(folder, put(where, sample)), cwd=cwd),
            Case(f"{name} missing", [name], 1, MISSING.format(name), folder, cwd=cwd),
        ]
    # Wine's console shows a character beyond the Basic Multilingual Plane as two U+FFFD, one for
    # each of its units, so "🌊 wave.b" is not among these.
    for name in ["côte.b", "море.b", "海岸.b"]:
        cases.append(
            Case(
                f"{name} missing, on a console",
                [name],
                1,
                MISSING.format(name),
                windows_only=True,
                console=True,
            )
        )
    return cases


def settings(case: Case, windows: list[Windows]) -> list[Windows]:
    """Names beyond ASCII depend on the code page and on the manifest: every locale and both
    builds. The rest runs once."""
    return windows if any(not a.isascii() for a in case.args) else windows[:1]


def message_problem(run: Run, message: str, console: bool) -> str | None:
    """How lurvo.exe's message differs from `message`: on a pipe it must be UTF-8 with each line
    feed written as carriage return and line feed, on a console it must read as `message`."""
    if console:
        shown = console_text(run.stderr)
        return None if shown == message else f"the console shows {shown!r}, expected {message!r}"
    expected = message.replace("\n", "\r\n").encode()
    return (
        None if run.stderr == expected else f"standard error {run.stderr!r}, expected {expected!r}"
    )


def run_in(side: Linux | Windows, case: Case, work: Path) -> Run:
    case.setup(fresh_directory(work))
    args = case.args if isinstance(side, Windows) else [linux_form(a) for a in case.args]
    return side.run("lurvo", args, within(work, case.cwd), case.console)


def run_case(
    case: Case, linux: Linux, windows: list[Windows], root: Path, results: Results
) -> None:
    linux_run = None
    if not case.windows_only:
        linux_run = run_in(linux, case, root / "linux")
        if (linux_run.status, linux_run.stderr) != (case.status, linux_form(case.message).encode()):
            results.fail(
                f"{case.name}: Linux build: status {linux_run.status}, standard error "
                f"{linux_run.stderr!r}"
            )
    for side in settings(case, windows):
        work = root / "win"
        win = run_in(side, case, work)
        problems = [problem] if (problem := case.check(work)) else []
        if win.status != case.status:
            problems.append(f"status {win.status}, expected {case.status}")
        if problem := message_problem(win, case.message, case.console):
            problems.append(problem)
        if linux_run is not None and win.output != linux_run.output:
            problems.append(
                "output.xml differs from the Linux build's "
                f"({describe(win.output)} against {describe(linux_run.output)})"
            )
        results.check(
            f"{case.name} ({side.label})",
            problems,
            f"status {case.status}, output.xml {describe(win.output)}",
        )


def check_code_pages(windows: list[Windows], root: Path, results: Results) -> None:
    """Each locale's runs really have the code page that the cases are meant for."""
    for side in windows:
        run = side.run("wine_probe", ["code-page"], fresh_directory(root / "probe"))
        expected = CODE_PAGES[side.locale]
        found = run.stdout.decode(errors="replace").strip()
        problems = (
            []
            if (run.status, found) == (0, str(expected))
            else [
                f"code page {found!r}, expected {expected} (is the locale {side.locale} generated?)"
            ]
        )
        results.check(f"Wine's ANSI code page under LANG={side.locale}", problems, found)


def check_unpaired_surrogate(
    sample: bytes, linux: Linux, windows: list[Windows], root: Path, results: Results
) -> None:
    """A name holding an unpaired surrogate, which NTFS allows and the Unix side cannot spell,
    reaches lurvo.exe through the probe's CreateProcessW. Wine keeps its names in UTF-8 on the
    Unix side and refuses such a name; then lurvo.exe must say that it cannot find the file,
    showing the surrogate as U+FFFD. Should Wine hold it, the file must convert as any other."""
    name = "\ud800 wave.b"
    source = root / "source.b"
    source.write_bytes(sample)
    copy = ["copy-to", utf16_units(name), windows_path(source)]
    held = windows[0].run("wine_probe", copy, fresh_directory(root / "win")).status == 0
    if held:
        document = run_in(
            linux, Case(name, ["plain.b"], 0, "", put("plain.b", sample)), root / "linux"
        ).output
        expected = (0, "", document)
    else:
        print(
            "     Wine refuses a name with an unpaired surrogate: its message is checked",
            flush=True,
        )
        expected = (1, MISSING.format(name.replace("\ud800", "\ufffd")), None)
    for side in windows:
        for console in (False, True):
            work = fresh_directory(root / "win")
            if held:
                side.run("wine_probe", copy, work)
            run = side.run("lurvo", [name], work, console)
            status, message, document = expected
            problems = [p for p in (message_problem(run, message, console),) if p]
            if (run.status, run.output) != (status, document):
                problems.append(
                    f"status {run.status}, output.xml {describe(run.output)}; "
                    f"expected {status}, {describe(document)}"
                )
            where = "on a console" if console else "on a pipe"
            results.check(
                f"unpaired surrogate, {where} ({side.label})",
                problems,
                f"status {run.status}, output.xml {describe(run.output)}",
            )


def check_wine_crash_rerun(windows: Windows, root: Path, results: Results) -> None:
    """The rerun rule as Wine really crashes: a crash before anything was produced is run once
    more; a crash after output.xml was written is not."""
    work = fresh_directory(root / "crash")
    before = windows.run("wine_probe", ["crash"], work)
    after = windows.run("wine_probe", ["crash", OUTPUT], work)
    problems = []
    if not (before.rerun and WINE_CRASH.search(before.stderr)):
        problems.append(
            f"a crash before any output: rerun {before.rerun}, standard error " f"{before.stderr!r}"
        )
    if after.rerun or read_output(work) != b"<partial":
        problems.append(f"a crash after output.xml was written: rerun {after.rerun}")
    results.check("Wine's crash marker", problems, "recognised; rerun only before any output")


def check_programs(windows: Windows, version: str, root: Path, results: Results) -> None:
    """The name conversion's own test, and the resources embedded in lurvo.exe."""
    work = fresh_directory(root / "programs")
    unit = windows.run("wide_names_test", [], work)
    summary = unit.stdout.decode(errors="replace").strip()
    results.check(
        "wide_names_test.exe",
        [] if unit.status == 0 else [summary],
        summary.splitlines()[-1] if summary else "",
    )
    info = windows.run(
        "wine_probe", ["resources", windows_path(windows.program("lurvo"))], work
    ).stdout.decode(errors="replace")
    expected = [
        "ProductName: lurvo",
        f"ProductVersion: {version}",
        "FileDescription: Converts binary shoreline files to unit-sphere XML documents",
        '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">'
        "UTF-8</activeCodePage>",
        "<supportedOS Id=",
    ]
    missing = [text for text in expected if text not in info]
    results.check(
        "lurvo.exe's version resource and manifest",
        [f"lacks {text!r}" for text in missing],
        f"version {version}",
    )


def check_sharing(windows: Windows, root: Path, results: Results) -> None:
    """While one lurvo.exe waits for more input with output.xml open, other processes may
    still read that output.xml and write it: the converter denies nobody access.

    The first run reads a named pipe that is fed one header and one of its two points, so it
    has created output.xml and waits in the middle of a polygon. A second run reads that
    output.xml as its input (it must share reading), a third writes its own document over it
    (it must share writing). Then the pipe gets the last point and the first run ends normally.
    """
    work = fresh_directory(root / "sharing")
    elsewhere = fresh_directory(root / "elsewhere")
    os.mkfifo(work / "feed.b")
    (work / "small.b").write_bytes(polygon_bytes(1, [(1, 2)]))
    # Opened for reading and writing, the pipe never blocks its opener and stays open when
    # lurvo.exe opens it; closing it is the end of lurvo.exe's input.
    feed = os.open(work / "feed.b", os.O_RDWR)
    os.write(feed, header_bytes(7, 2) + struct.pack(">2i", 10, 20))
    first = windows.start(["feed.b"], work)
    try:
        deadline = time.monotonic() + 60
        while not (work / OUTPUT).exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        if (work / OUTPUT).exists():
            reader = windows.run("lurvo", [str(work / OUTPUT)], elsewhere)
            writer = windows.run("lurvo", ["small.b"], work)
        else:
            reader = writer = Run(-1, b"output.xml never appeared", None)
        os.write(feed, struct.pack(">2i", 30, 40))
        os.close(feed)
        _, first_error = first.communicate(timeout=RUN_TIMEOUT_SECONDS)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
    problems = [
        f"{name}: status {status}, standard error {error!r}"
        for name, status, error in (
            ("reading it", reader.status, reader.stderr),
            ("writing it", writer.status, writer.stderr),
            ("the run that had it open", first.returncode, first_error),
        )
        if (status, error) != (0, b"")
    ]
    results.check("output.xml shared while open", problems, "read and written by others, status 0")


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


@dataclass
class VectorFigures:
    """The two builds' documents and raw unit vectors, added up over every document."""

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
    differing_lines: int = 0

    def add(self, document: bytes, win: array, linux: array) -> list[tuple[int, int, int]]:
        """Counts one document; returns (index, Windows bits, Linux bits) of every component
        whose bits differ."""
        differing = [(i, a, b) for i, (a, b) in enumerate(zip(win, linux)) if a != b]
        ulps = [abs(ordered(a) - ordered(b)) for _, a, b in differing]
        self.documents += 1
        self.document_bytes += len(document)
        self.vertices += document.count(b"<point ")
        self.components += len(linux)
        self.differing_components += len(differing)
        self.largest_ulps = max([self.largest_ulps, *ulps])
        self.largest_ulps_from_zero = max(
            [self.largest_ulps_from_zero]
            + [u for u, (_, _, b) in zip(ulps, differing) if abs(as_double(b)) >= 0.001]
        )
        self.largest_difference = max(
            [self.largest_difference] + [abs(as_double(a) - as_double(b)) for _, a, b in differing]
        )
        self.sign_changes += sum(1 for _, a, b in differing if (a >> 63) != (b >> 63))
        self.smallest_margin = min(
            [self.smallest_margin] + [margin(as_double(a), as_double(b)) for _, a, b in differing]
        )
        return differing

    def summary(self) -> str:
        return (
            f"documents compared byte for byte: {self.documents}, {self.document_bytes} "
            f"bytes, {self.vertices} vertices\n"
            f"unit-vector components compared bit for bit: {self.components}, of which "
            f"{self.differing_components} differ: at most {self.largest_ulps} ulp "
            f"({self.largest_ulps_from_zero} ulp where the magnitude is 0.001 or more), at "
            f"most {self.largest_difference:.3g} in value, {self.sign_changes} in sign\n"
            f"closest approach of a differing component to a change of its text: "
            f"{self.smallest_margin:.3g} times its difference\n"
            f"document lines that differ between the builds: {self.differing_lines}"
        )


def convert_and_dump(side: Linux | Windows, data: bytes, work: Path) -> tuple[Run, array, Run]:
    """The document of `data` and its raw unit vectors, as one build makes them."""
    fresh_directory(work)
    (work / "in.b").write_bytes(data)
    run = side.run("lurvo", ["in.b"], work)
    dump = side.run("dump_unit_vectors", ["in.b", "vectors.bin"], work)
    vectors = array("Q")
    if (work / "vectors.bin").exists():
        vectors.frombytes((work / "vectors.bin").read_bytes())
    if sys.byteorder != "little":
        vectors.byteswap()
    shutil.rmtree(work)
    return run, vectors, dump


def differing_lines(win: bytes, linux: bytes) -> list[tuple[int, bytes, bytes]]:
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
        changed.append(
            (vertex, f"{len(win_lines)} lines".encode(), f"{len(linux_lines)} lines".encode())
        )
    return changed


def compare_document(
    name: str,
    data: bytes,
    linux: Linux,
    windows: Windows,
    root: Path,
    figures: VectorFigures,
    results: Results,
) -> None:
    win, win_vectors, win_dump = convert_and_dump(windows, data, root / "win")
    lin, lin_vectors, lin_dump = convert_and_dump(linux, data, root / "linux")
    problems = [
        f"{side.label} build: {program} ended with status {run.status}, standard error "
        f"{run.stderr!r}"
        for side, program, run in (
            (windows, "lurvo", win),
            (linux, "lurvo", lin),
            (windows, "dump_unit_vectors", win_dump),
            (linux, "dump_unit_vectors", lin_dump),
        )
        if run.status != 0 or run.stderr
    ]
    if problems:
        results.fail(f"document {name}: " + "; ".join(problems))
        return
    document = lin.output or b""
    vertices = document.count(b"<point ")
    differing = figures.add(document, win_vectors, lin_vectors)
    ulps = max((abs(ordered(a) - ordered(b)) for _, a, b in differing), default=0)
    largest = max((abs(as_double(a) - as_double(b)) for _, a, b in differing), default=0.0)
    text = (
        f"{len(document)} bytes, {vertices} vertices, {len(differing)} of "
        f"{len(lin_vectors)} components differ in their bits (at most {ulps} ulp, "
        f"{largest:.3g} in value)"
    )
    if not len(win_vectors) == len(lin_vectors) == 3 * vertices:
        problems.append(
            f"the dumps hold {len(win_vectors)} and {len(lin_vectors)} components "
            f"for {vertices} vertices"
        )
    changed = differing_lines(win.output or b"", document) if win.output != document else []
    figures.differing_lines += len(changed)
    if changed:
        problems.append(f"differs from the Linux build's in {len(changed)} lines; {text}")
    results.check(f"document {name}", problems, f"identical; {text}")
    by_vertex: dict[int, list[tuple[str, int, int]]] = {}
    for i, a, b in differing:
        by_vertex.setdefault(i // 3, []).append(("xyz"[i % 3], a, b))
    for vertex, win_line, linux_line in changed[:20]:
        raw = ", ".join(
            f"{axis}: {as_double(a)!r} (Windows) / {as_double(b)!r} (Linux), "
            f"{abs(ordered(a) - ordered(b))} ulp"
            for axis, a, b in by_vertex.get(vertex, [])
        )
        print(f"     vertex {vertex}: {win_line!r} against {linux_line!r}; {raw or 'same bits'}")


def generate(
    seed: int, vertices: int, linux: Linux, windows: Windows, root: Path, results: Results
) -> Path:
    """The generated file of `seed`, made by the Linux make_shoreline; make_shoreline.exe must
    write the same bytes, as the tool promises for every platform."""
    made = [
        (side, root / f"generated-{seed}-{side.label.split(',')[0]}.b") for side in (windows, linux)
    ]
    for side, path in made:
        run = side.run("make_shoreline", [str(path), str(vertices), str(seed)], root)
        if run.status != 0:
            raise RuntimeError(f"make_shoreline ended with status {run.status}: {run.stderr!r}")
    (_, win_file), (_, linux_file) = made
    same = win_file.read_bytes() == linux_file.read_bytes()
    results.check(
        f"make_shoreline.exe, seed {seed}",
        [] if same else ["not the bytes of the Linux build"],
        f"the same {linux_file.stat().st_size} bytes",
    )
    win_file.unlink()
    return linux_file


def project_version(windows_build: Path) -> str:
    cache = (windows_build / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.MULTILINE).group(1)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--linux-build",
        type=Path,
        required=True,
        help="build directory of lurvo, make_shoreline, dump_unit_vectors",
    )
    parser.add_argument(
        "--windows-build",
        type=Path,
        required=True,
        help="build directory of lurvo.exe, its tools and its test helpers",
    )
    parser.add_argument(
        "--sample",
        type=Path,
        default=Path(__file__).resolve().parents[2] / "data/synthetic_islands.b",
    )
    parser.add_argument(
        "--vertices",
        type=int,
        default=1_000_000,
        help="vertices of each generated file (default 1000000)",
    )
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3, 4, 5, 6, 7, 8])
    options = parser.parse_args()
    windows_build = options.windows_build.resolve()
    sample = options.sample.resolve().read_bytes()

    results = Results()
    figures = VectorFigures()
    with tempfile.TemporaryDirectory(prefix="lurvo-wine-") as temporary:
        root = Path(temporary)
        wine = Wine(root)
        wine.start()
        try:
            linux = Linux(options.linux_build.resolve())
            windows = [
                Windows(wine, windows_build, locale, lurvo)
                for lurvo in ("lurvo.exe", "tests/windows/lurvo_without_manifest.exe")
                for locale in CODE_PAGES
            ]
            default = windows[0]
            check_code_pages(windows[: len(CODE_PAGES)], root, results)
            check_wine_crash_rerun(default, root, results)
            check_programs(default, project_version(windows_build), root, results)
            generated = {
                seed: generate(seed, options.vertices, linux, default, root, results)
                for seed in options.seeds
            }
            large = generated[options.seeds[0]].read_bytes()
            for case in command_line_cases(sample, large):
                run_case(case, linux, windows, root, results)
            check_unpaired_surrogate(sample, linux, windows, root, results)
            check_sharing(default, root, results)
            compare_document("sample", sample, linux, default, root, figures, results)
            compare_document(
                "poles, antimeridian, limits",
                extreme_polygons(),
                linux,
                default,
                root,
                figures,
                results,
            )
            for seed, path in generated.items():
                compare_document(
                    f"generated, seed {seed}",
                    path.read_bytes(),
                    linux,
                    default,
                    root,
                    figures,
                    results,
                )
                path.unlink()
        finally:
            wine.stop()

    print(figures.summary())
    if results.failures:
        print(f"{len(results.failures)} Windows test(s) failed")
        return 1
    print("all Windows tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
