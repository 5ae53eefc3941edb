#!/usr/bin/env python3
"""The conformance suite on each build of the x86-64 programs' vector kernels (AVX-512, AVX2,
baseline), which the processor chooses at run time: the Linux program and, given a Windows
build, lurvo.exe under Wine, each on this processor and under user-mode QEMU on an AVX2 and a
baseline processor (tests/windows/wine.py's PROCESSORS), where that processor takes another
build than this one (dump_unit_vectors --chosen-builds says which each takes). Fails when any
run fails a case.

    python3 tests/conformance/on_processors.py --linux-build build [--windows-build build-windows]
"""

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "windows"))
from wine import PROCESSORS, Linux, Wine, Windows, emulated  # noqa: E402

RUN = ROOT / "conformance" / "run"


def chosen_build(side, work: Path) -> str:
    run = side.run("dump_unit_vectors", ["--chosen-builds"], work)
    shown = run.stdout.decode(errors="replace").replace("\r\n", "\n")
    if run.status != 0 or not shown.startswith("block path: "):
        raise SystemExit(f"{side.label}: dump_unit_vectors --chosen-builds: {shown!r}")
    return shown.splitlines()[0].removeprefix("block path: ")


def run_suite(label: str, command: list, env, options: list) -> bool:
    print(f"-- {label}", flush=True)
    done = subprocess.run(
        [sys.executable, "-B", str(RUN), "--quiet", *options, "--", *command],
        env=env,
        check=False,
    )
    return done.returncode == 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--linux-build", type=Path, required=True)
    parser.add_argument("--windows-build", type=Path)
    parser.add_argument("--jobs", default="2")
    options = parser.parse_args()
    passed = True
    with tempfile.TemporaryDirectory(prefix="lurvo-processors-") as scratch:
        work = Path(scratch)
        sides = [("Linux", None)]
        wine = None
        if options.windows_build:
            wine = Wine(work)
            wine.start()
            sides.append(("Windows", wine))
        try:
            for system, wine_of in sides:
                own = None
                for processor in (None, *PROCESSORS):
                    if wine_of is None:
                        side = Linux(options.linux_build.resolve(), processor)
                        command = [*emulated(processor), str(side.build / "lurvo")]
                        env, flags = None, []
                    else:
                        side = Windows(
                            wine_of,
                            options.windows_build.resolve(),
                            "C.UTF-8",
                            "lurvo.exe",
                            processor,
                        )
                        command, env, flags = side.command("lurvo", []), side.env, ["--crlf-stderr"]
                    build = chosen_build(side, work)
                    if processor is None:
                        own = build
                    elif build == own:
                        print(
                            f"-- {side.label}: takes the {build} build, as this processor does;"
                            " not run again"
                        )
                        continue
                    label = f"{side.label}: the {build} build"
                    passed &= run_suite(label, command, env, ["--jobs", options.jobs, *flags])
        finally:
            if wine:
                wine.stop()
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
