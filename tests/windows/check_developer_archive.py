#!/usr/bin/env python3
"""Checks the Windows developer archive that `cpack -G ZIP` makes in a shared Windows build,
by building a program of its own against it and running that under Wine.

    check_developer_archive.py --archive build-windows-shared/lurvo-2.0.0-win64-dev.zip \\
        --linux-build build-library-static

The archive unpacks, like the release archive, into lurvo-VERSION-win64/, and holds exactly
bin/liblurvo.dll (an x86-64 DLL that exports only names of namespace lurvo and the C interface's
functions, every one of those, and imports no MinGW runtime DLL), lib/liblurvo.dll.a (its import library), lib/liblurvo.a (the static
library), include/lurvo/ with every public header as it is in the sources, the CMake package
in lib/cmake/lurvo/, lib/pkgconfig/lurvo.pc, README.md with the pages and pictures of docs/
that it links, and LICENSE. Then the consumer project
(tests/consumer) is cross-built against the unpacked archive twice, with lurvo::lurvo (it must
import liblurvo.dll, which is put beside it) and with lurvo::lurvo_static (it must import no
lurvo DLL), and each runs under Wine on the consumer's cases, made by the Linux build's lurvo
and make_shoreline: every document must be the Linux program's, byte for byte. Exit status 0
when all of this holds, 1 otherwise.
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from wine import Wine, run_process, windows_path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "packaging"))
from check_exported_symbols import c_interface_functions  # noqa: E402

C_FUNCTIONS = c_interface_functions(SOURCE / "include" / "lurvo" / "lurvo_c.h")
MINGW = "x86_64-w64-mingw32"
RUNTIME_DLLS = {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}
HEADERS = sorted(path.name for path in (SOURCE / "include" / "lurvo").glob("*.h"))
# The pages and pictures of docs/ that the README links, beside it.
DOC_PAGES = sorted(
    f"docs/{page.name}"
    for pattern in ("*.md", "*.svg", "*.png")
    for page in (SOURCE / "docs").glob(pattern)
)
EXPECTED = (
    ["bin/liblurvo.dll", "lib/liblurvo.dll.a", "lib/liblurvo.a", "lib/pkgconfig/lurvo.pc"]
    + [f"include/lurvo/{header}" for header in HEADERS]
    + [
        f"lib/cmake/lurvo/{name}"
        for name in (
            "lurvoConfig.cmake",
            "lurvoConfigVersion.cmake",
            "lurvoTargets.cmake",
            "lurvoTargets-release.cmake",
        )
    ]
    + ["README.md", "LICENSE"]
    + DOC_PAGES
)


def pe_tables(binary: Path) -> tuple[list[str], list[str]]:
    """The names a PE file exports and the DLLs it imports, as objdump -p lists them."""
    listing = subprocess.run(
        [f"{MINGW}-objdump", "-p", str(binary)], check=True, capture_output=True, text=True
    ).stdout
    imports = re.findall(r"^\s*DLL Name: (\S+)$", listing, re.MULTILINE)
    exports = []
    table = listing.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) == 2:
        for line in table[1].splitlines()[1:]:
            match = re.match(r"^\s*\[\s*\d+\]\s+(\S+)$", line)
            if not match:
                break
            exports.append(match.group(1))
    return exports, imports


def demangled(names: list[str]) -> list[str]:
    return subprocess.run(
        ["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True
    ).stdout.splitlines()


def content_failures(archive: zipfile.ZipFile, top: str, unpacked: Path) -> list[str]:
    files = sorted(name for name in archive.namelist() if not name.endswith("/"))
    wanted = sorted(f"{top}/{name}" for name in EXPECTED)
    if files != wanted:
        return [f"the archive holds {files}, not {wanted}"]
    failures = []
    for name in ["README.md", "LICENSE", *DOC_PAGES] + [
        f"include/lurvo/{header}" for header in HEADERS
    ]:
        source = SOURCE / name
        if archive.read(f"{top}/{name}") != source.read_bytes():
            failures.append(f"{name} differs from the sources' file")
    exports, imports = pe_tables(unpacked / "bin" / "liblurvo.dll")
    names = demangled(exports)
    if not names:
        failures.append("liblurvo.dll exports nothing")
    for name in names:
        if not name.startswith("lurvo::") and name not in C_FUNCTIONS:
            failures.append(f"liblurvo.dll exports {name}, outside namespace lurvo and lurvo_c.h")
    for name in sorted(C_FUNCTIONS - set(names)):
        failures.append(f"liblurvo.dll does not export the C interface's {name}")
    for dll in imports:
        if dll.lower() in RUNTIME_DLLS:
            failures.append(f"liblurvo.dll imports {dll}: it must carry its own runtime")
    return failures


def build_consumer(unpacked: Path, build: Path, target: str) -> Path:
    for command in (
        [
            "cmake",
            "-S",
            str(SOURCE / "tests" / "consumer"),
            "-B",
            str(build),
            f"-DCMAKE_TOOLCHAIN_FILE={SOURCE / 'cmake' / 'toolchains' / 'mingw-w64.cmake'}",
            # std::thread is in the posix thread model's C++ library.
            "-DLURVO_MINGW_THREADS=posix",
            f"-Dlurvo_DIR={unpacked / 'lib' / 'cmake' / 'lurvo'}",
            f"-DLURVO_CONSUMER_TARGET={target}",
        ],
        ["cmake", "--build", str(build)],
    ):
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        if done.returncode != 0:
            raise SystemExit(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")
    return build / "lurvo_consumer.exe"


def consumer_failures(unpacked: Path, linux_build: Path, root: Path) -> list[str]:
    subprocess.run(
        [
            "bash",
            str(SOURCE / "tests" / "consumer" / "consumer_builds.sh"),
            "cases",
            str(root),
            str(linux_build / "lurvo"),
            str(linux_build / "make_shoreline"),
        ],
        check=True,
    )
    cases = sorted((root / "cases").glob("*.b"))
    arguments = []
    for case in cases:
        arguments += [windows_path(case), windows_path(case.with_suffix(".xml"))]
    failures = []
    wine = Wine(root)
    wine.start()
    try:
        for target, imports_dll in (("lurvo", True), ("lurvo_static", False)):
            program = build_consumer(unpacked, root / f"consumer-{target}", target)
            if imports_dll:
                shutil.copy(unpacked / "bin" / "liblurvo.dll", program.parent)
            imports = [dll.lower() for dll in pe_tables(program)[1]]
            if ("liblurvo.dll" in imports) != imports_dll:
                failures.append(f"the consumer linked to lurvo::{target} imports {imports}")
                continue
            scratch = root / f"scratch-{target}"
            scratch.mkdir()
            run = run_process(
                ["wine", str(program), "4", windows_path(scratch), *arguments], root, wine.env
            )
            report = run.stdout.decode("utf-8", "replace")
            print(f"lurvo::{target} under Wine:\n{report.rstrip()}")
            if run.status != 0 or "every one the program's" not in report:
                failures.append(
                    f"the consumer linked to lurvo::{target}: status {run.status}, "
                    f"{run.stderr[:300]!r}"
                )
    finally:
        wine.stop()
    return failures


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--archive", type=Path, required=True, help="the -dev .zip cpack made")
    parser.add_argument(
        "--linux-build", type=Path, required=True, help="a Linux build of lurvo and make_shoreline"
    )
    options = parser.parse_args()
    match = re.fullmatch(r"(lurvo-[0-9.]+-win64)-dev\.zip", options.archive.name)
    if not match:
        print(f"FAIL: {options.archive.name} is not named lurvo-VERSION-win64-dev.zip")
        return 1
    top = match.group(1)
    with tempfile.TemporaryDirectory(prefix="lurvo-developer-archive-") as temporary:
        root = Path(temporary)
        with zipfile.ZipFile(options.archive) as archive:
            archive.extractall(root / "unpacked")
            failures = content_failures(archive, top, root / "unpacked" / top)
        if not failures:
            failures = consumer_failures(
                root / "unpacked" / top, options.linux_build.resolve(), root
            )
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        return 1
    print(
        f"{options.archive.name}: {top}/ with the DLL, its import library, the static library, "
        "the headers, the CMake package and the pkg-config file; a program built against each "
        "library converts every case as the Linux program does"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
