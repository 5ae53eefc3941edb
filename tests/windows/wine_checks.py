"""The Wine tests beyond the table of command-line cases: that Wine is what the cases assume
(its code pages, its crash marker), what lurvo.exe embeds, a name that only Windows can spell,
and an output.xml shared while it is open."""

import os
import struct
import time
from pathlib import Path

from shoreline_files import header_bytes, polygon_bytes
from wine import OUTPUT, RUN_TIMEOUT_SECONDS, WINE_CRASH, Linux, Run, Windows, describe
from wine import fresh_directory, message_problems, read_output, report, utf16_units, windows_path

# Wine takes its ANSI code page from the host's locale.
CODE_PAGES = {"C.UTF-8": 1252, "ja_JP.UTF-8": 932}
MISSING = "lurvo:  Could not find file {}.\n"


def check_code_pages(windows: list[Windows], root: Path) -> None:
    """Each locale's runs really have the code page that the cases are meant for."""
    for side in windows:
        run = side.run("wine_probe", ["code-page"], fresh_directory(root / "probe"))
        found = run.stdout.decode(errors="replace").strip()
        expected = str(CODE_PAGES[side.locale])  # none other when the locale is not generated
        problems = [] if (run.status, found) == (0, expected) else [f"code page {found!r}"]
        report(f"Wine's ANSI code page under LANG={side.locale}", problems, found)


def check_wine_crash_rerun(windows: Windows, root: Path) -> None:
    """The rerun rule as Wine really crashes: a crash before anything was produced is run once
    more; a crash after output.xml was written is not."""
    work = fresh_directory(root / "crash")
    before = windows.run("wine_probe", ["crash"], work)
    after = windows.run("wine_probe", ["crash", OUTPUT], work)
    problems = []
    if not (before.rerun and WINE_CRASH.search(before.stderr)):
        problems.append(f"a crash before any output: rerun {before.rerun}, {before.stderr!r}")
    if after.rerun or read_output(work) != b"<partial":
        problems.append(f"a crash after output.xml was written: rerun {after.rerun}")
    report("Wine's crash marker", problems, "recognised; rerun only before any output")


def check_resources(windows: Windows, version: str, root: Path) -> None:
    """The version resource and the application manifest embedded in lurvo.exe."""
    exe = windows_path(windows.program("lurvo"))
    info = windows.run("wine_probe", ["resources", exe], fresh_directory(root / "programs"))
    expected = [
        "ProductName: lurvo",
        f"ProductVersion: {version}",
        "FileDescription: Converts binary shoreline files to unit-sphere XML documents",
        '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">'
        "UTF-8</activeCodePage>",
        "<supportedOS Id=",
    ]
    text = info.stdout.decode(errors="replace")
    problems = [f"lacks {item!r}" for item in expected if item not in text]
    report("lurvo.exe's version resource and manifest", problems, f"version {version}")


def check_unpaired_surrogate(
    sample: bytes, linux: Linux, windows: list[Windows], root: Path
) -> None:
    """A name holding an unpaired surrogate, which NTFS allows and the Unix side cannot spell,
    reaches lurvo.exe through the probe's CreateProcessW. Wine keeps its names in UTF-8 on the
    Unix side and refuses such a name; then lurvo.exe must say that it cannot find the file,
    showing the surrogate as U+FFFD. Should Wine hold it, the file must convert as any other."""
    name = "\ud800 wave.b"
    (root / "source.b").write_bytes(sample)
    copy = ["copy-to", utf16_units(name), windows_path(root / "source.b")]
    held = windows[0].run("wine_probe", copy, fresh_directory(root / "win")).status == 0
    if held:
        (fresh_directory(root / "linux") / "plain.b").write_bytes(sample)
        expected = (0, "", linux.run("lurvo", ["plain.b"], root / "linux").output)
    else:
        print("     Wine refuses a name with an unpaired surrogate: its message is checked")
        expected = (1, MISSING.format(name.replace("\ud800", "\ufffd")), None)
    status, message, document = expected
    for side in windows:
        for console in (False, True):
            work = fresh_directory(root / "win")
            if held:
                side.run("wine_probe", copy, work)
            run = side.run("lurvo", [name], work, console)
            problems = message_problems(run, message, console)
            if (run.status, run.output) != (status, document):
                problems.append(f"status {run.status}, output.xml {describe(run.output)}")
            where = "on a console" if console else "on a pipe"
            report(f"unpaired surrogate, {where} ({side.label})", problems, f"status {run.status}")


def check_sharing(windows: Windows, root: Path) -> None:
    """While one lurvo.exe waits for more input with output.xml open, other processes may still
    read that output.xml (the converter denies nobody access to its data), but a second writer
    of it is refused: it cannot have the file's lock, so it ends at once with the write-failure
    message and status 1 and leaves the file to the first.

    The first run reads a named pipe that is fed one header and one of its two points, so it
    has created output.xml and waits in the middle of a polygon. A second run reads that
    output.xml as its input (it must share reading), a third would write its own document over
    it (refused). Then the pipe gets the last point and the first run ends normally, its
    document whole in output.xml.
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
        runs = [Run(-1, b"output.xml never appeared", None)] * 2
        if (work / OUTPUT).exists():
            runs = [windows.run("lurvo", [str(work / OUTPUT)], elsewhere)]
            runs.append(windows.run("lurvo", ["small.b"], work))
        os.write(feed, struct.pack(">2i", 30, 40))
        os.close(feed)
        _, first_error = first.communicate(timeout=RUN_TIMEOUT_SECONDS)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
    runs.append(Run(first.returncode, first_error, None))
    refused = "lurvo:  Could not write file output.xml.\r\n".encode()
    expected = [("reading it", 0, b""), ("writing it", 1, refused), ("the run that had it", 0, b"")]
    problems = [
        f"{name}: status {run.status}, standard error {run.stderr!r}"
        for (name, status, stderr), run in zip(expected, runs)
        if (run.status, run.stderr) != (status, stderr)
    ]
    document = (work / OUTPUT).read_bytes() if (work / OUTPUT).exists() else b""
    if document.count(b"<point ") != 2 or not document.endswith(b"</shorelinedata>"):
        problems.append(
            f"output.xml afterwards: {describe(document)}, not the first run's two points"
        )
    report("output.xml shared while open", problems, "read by others, a second writer refused")
