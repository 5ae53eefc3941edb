#!/usr/bin/env python3
"""Checks the Windows release archive that `cpack -G ZIP` makes in the Windows build.

    check_release_archive.py --archive build-windows/lurvo-2.0.0-win64.zip --linux-build build

The archive must hold one directory, lurvo-VERSION-win64/, with exactly lurvo.exe (a 64-bit
x86 Windows program), lurvo.txt (the manual page as plain ASCII text, every section of
docs/lurvo.1 in it), and README.md, LICENSE and the pages and pictures of docs/ that the README
links (docs/*.md, *.svg, *.png) as they are in the sources. The lurvo.exe taken
out of the archive then runs under Wine in a new prefix: --version, --help and -h must print
what the Linux build prints, each line ended by carriage return and line feed as a text-mode
stream writes it, with status 0; and the sample must convert to the Linux build's document
byte for byte. VERSION is the one the Linux build's --version names. Exit status 0 when all of
this holds, 1 otherwise.
"""

import argparse
import re
import struct
import sys
import tempfile
import zipfile
from pathlib import Path

from wine import Wine, run_process

SOURCE = Path(__file__).resolve().parents[2]
SAMPLE = SOURCE / "data" / "land-110m.b"
PE_MACHINE_X86_64 = 0x8664


def is_x86_64_windows_program(data: bytes) -> bool:
    """An MZ header whose PE header names the x86-64 machine."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return False
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    return (
        data[pe_offset : pe_offset + 4] == b"PE\0\0"
        and struct.unpack_from("<H", data, pe_offset + 4)[0] == PE_MACHINE_X86_64
    )


def content_failures(archive: zipfile.ZipFile, top: str) -> list[str]:
    failures = []
    # The files; a directory's own entry (docs/) holds nothing to check.
    names = sorted(name for name in archive.namelist() if not name.endswith("/"))
    pages = sorted(
        f"docs/{page.name}"
        for pattern in ("*.md", "*.svg", "*.png")
        for page in (SOURCE / "docs").glob(pattern)
    )
    wanted = sorted(
        f"{top}/{name}" for name in ("LICENSE", "README.md", "lurvo.exe", "lurvo.txt", *pages)
    )
    if names != wanted:
        return [f"the archive holds {names}, not {wanted}"]
    for name in ("LICENSE", "README.md", *pages):
        if archive.read(f"{top}/{name}") != (SOURCE / name).read_bytes():
            failures.append(f"{name} differs from the sources' file")
    if not is_x86_64_windows_program(archive.read(f"{top}/lurvo.exe")):
        failures.append("lurvo.exe is not an x86-64 Windows program")
    text = archive.read(f"{top}/lurvo.txt")
    if re.search(rb"[^\n\x20-\x7e]", text):
        failures.append("lurvo.txt is not plain ASCII text (control bytes or overstriking)")
    page = (SOURCE / "docs" / "lurvo.1").read_text(encoding="ascii")
    lines = set(text.decode("ascii", "replace").splitlines())
    for section in re.findall(r'^\.SH "?([^"\n]+)"?$', page, re.MULTILINE):
        if section not in lines:
            failures.append(f"lurvo.txt lacks the section {section}")
    return failures


def program_failures(exe: Path, linux_lurvo: Path, root: Path) -> list[str]:
    failures = []
    wine = Wine(root)
    wine.start()
    try:
        for option in ("--version", "--help", "-h"):
            linux = run_process([str(linux_lurvo), option], root, None)
            windows = run_process(["wine", str(exe), option], root, wine.env)
            expected = (0, linux.stdout.replace(b"\n", b"\r\n"), b"")
            if linux.status != 0 or not linux.stdout:
                failures.append(f"the Linux lurvo {option} gave status {linux.status}")
            elif (windows.status, windows.stdout, windows.stderr) != expected:
                failures.append(
                    f"lurvo.exe {option}: status {windows.status}, standard "
                    f"output {windows.stdout[:80]!r}, error {windows.stderr[:200]!r}"
                )
        documents = {}
        for name, command, env in (
            ("linux", [str(linux_lurvo)], None),
            ("windows", ["wine", str(exe)], wine.env),
        ):
            directory = root / name
            directory.mkdir()
            done = run_process([*command, str(SAMPLE)], directory, env)
            documents[name] = done.output if done.status == 0 else None
        if documents["windows"] is None or documents["windows"] != documents["linux"]:
            failures.append(
                f"lurvo.exe from the archive does not convert {SAMPLE.name} as the "
                "Linux build does"
            )
    finally:
        wine.stop()
    return failures


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--archive", type=Path, required=True, help="the .zip cpack made")
    parser.add_argument("--linux-build", type=Path, required=True, help="build directory of lurvo")
    options = parser.parse_args()
    linux_lurvo = options.linux_build.resolve() / "lurvo"

    version = run_process([str(linux_lurvo), "--version"], SOURCE, None).stdout.decode().split()[-1]
    top = f"lurvo-{version}-win64"
    with zipfile.ZipFile(options.archive) as archive:
        failures = content_failures(archive, top)
        if not failures:
            with tempfile.TemporaryDirectory(prefix="lurvo-archive-") as temporary:
                root = Path(temporary)
                archive.extractall(root / "unpacked")
                failures = program_failures(
                    root / "unpacked" / top / "lurvo.exe", linux_lurvo, root
                )
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        return 1
    print(
        f"{options.archive.name}: {top}/ with lurvo.exe, lurvo.txt, README.md, LICENSE and docs/; "
        "its lurvo.exe answers --version, --help and -h and converts the sample as the Linux "
        "build does"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
