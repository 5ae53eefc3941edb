"""Running programs for the Wine tests: the Linux build as it is, the Windows build under Wine.

Wine runs headless in a prefix of its own, its server kept alive between runs. A program runs
with standard input on /dev/null and standard error on a pipe, or on a terminal, which Wine
makes a console. Either build may run on an older processor than this one, as user-mode QEMU
emulates it (PROCESSORS), so that each build of the vector kernels makes documents. A Windows
run whose standard error shows Wine's own crash marker while lurvo produced nothing (no message
of its own, output.xml as before) is run once more, and the log says so.
"""

import os
import pty
import re
import select
import shutil
import subprocess
import time
import tty
from dataclasses import dataclass
from pathlib import Path

RUN_TIMEOUT_SECONDS = 300
CONSOLE_QUIET_SECONDS = 0.5
OUTPUT = "output.xml"
# What Wine prints when a process dies of an unhandled exception, before its debugger starts.
WINE_CRASH = re.compile(rb"^wine: [^\n]*starting debugger", re.MULTILINE)
# Every message of lurvo's begins with one of these.
LURVO_MESSAGE = re.compile(rb"^(lurvo|usage):", re.MULTILINE)
# The tests' outcomes: the name of each that failed.
failures: list[str] = []
# The test helpers' places in a build directory; every other program is at its top.
HELPERS = {"wine_probe": "tests/windows", "dump_unit_vectors": "tests/windows"}
# Processors that user-mode QEMU (Debian's qemu-user) emulates, named after the build of the
# vector kernels that lurvo must take on each: its models less the features that QEMU's code
# generator lacks and would warn about on standard error. It emulates no AVX-512.
PROCESSORS = {
    "avx2": "Haswell,-hle,-rtm,-pcid,-x2apic,-tsc-deadline,-invpcid",
    "baseline": "Nehalem",
}
QEMU = "qemu-x86_64"
# Wine's 64-bit loader, which the wine script runs where no 32-bit Wine is installed (Debian's
# path). Under QEMU it is started directly: it would otherwise execute itself once more, and an
# executed program leaves the emulator. WINELOADERNOEXEC keeps it in the emulated process.
WINE64 = "/usr/lib/wine/wine64"


@dataclass
class Run:
    status: int
    stderr: bytes  # on a console: the bytes that reached the terminal
    output: bytes | None  # output.xml's bytes; None when there is no such regular file
    stdout: bytes = b""
    rerun: bool = False  # run once more after Wine crashed


def read_output(directory: Path) -> bytes | None:
    path = directory / OUTPUT
    return path.read_bytes() if path.is_file() else None


def run_process(command: list[str], cwd: Path, env: dict | None, console: bool = False) -> Run:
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
            # The terminal stays open on this side too, so that reading ends once the program
            # has ended and the console has written nothing for a while, whoever holds it.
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
    """What a terminal shows of the bytes Wine's console wrote: a move of the cursor to the
    right is that many blanks; every other control sequence and the carriage returns go."""
    moved = re.sub(rb"\x1b\[([0-9]*)C", lambda m: b" " * int(m.group(1) or 1), shown)
    plain = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", moved).replace(b"\r", b"")
    return plain.decode("utf-8", "backslashreplace")


class Wine:
    """A Wine prefix under `root`, its server kept alive between runs until `stop`."""

    def __init__(self, root: Path):
        dropped = ("DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE")
        self.env = {
            k: v for k, v in os.environ.items() if k not in dropped and not k.startswith("LC_")
        }
        # No installer dialogs for the .NET and HTML runtimes, which a console program lacks.
        self.env.update(
            WINEPREFIX=str(root / "prefix"),
            WINEARCH="win64",
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=",
            LANG="C.UTF-8",
        )

    def quiet(self, *command: str) -> None:
        nothing = subprocess.DEVNULL
        subprocess.run(
            command,
            env=self.env,
            stdin=nothing,
            stdout=nothing,
            stderr=nothing,
            timeout=RUN_TIMEOUT_SECONDS,
            check=False,
        )

    def start(self) -> None:
        # The persistent server before wineboot, whose own server would otherwise stay in charge
        # and end a few seconds after each run, so that every run started Wine's services anew.
        Path(self.env["WINEPREFIX"]).mkdir(exist_ok=True)
        self.quiet("wineserver", "-p")
        self.quiet("wineboot", "-i")
        # The first program in a prefix starts helpers that inherit its streams and keep them
        # open; on /dev/null they cannot hold a later run's pipes open.
        self.quiet("wine", "cmd", "/c", "exit")

    def stop(self) -> None:
        self.quiet("wineserver", "-k")


def windows_path(path: Path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def utf16_units(text: str) -> str:
    """`text` as the probe takes a name: UTF-16 units, four hexadecimal digits each."""
    return text.encode("utf-16-be", "surrogatepass").hex()


def emulated(processor: str | None) -> list[str]:
    """The command's prefix that runs a program on `processor` (a key of PROCESSORS), or on this
    one for None."""
    return [QEMU, "-cpu", PROCESSORS[processor]] if processor else []


def on_processor(processor: str | None) -> str:
    return f", {PROCESSORS[processor].split(',')[0]} under QEMU" if processor else ""


class Linux:
    def __init__(self, build: Path, processor: str | None = None):
        self.build = build
        self.processor = processor
        self.label = "Linux" + on_processor(processor)

    def run(self, program: str, args: list[str], cwd: Path, console: bool = False) -> Run:
        path = self.build / HELPERS.get(program, ".") / program
        return run_process([*emulated(self.processor), str(path), *args], cwd, None, console)


class Windows:
    """The Windows programs under Wine in one locale, with one build of lurvo.exe, on this
    processor or an emulated one."""

    def __init__(
        self, wine: Wine, build: Path, locale: str, lurvo: str, processor: str | None = None
    ):
        self.build = build
        self.env = {**wine.env, "LANG": locale}
        self.wine = ["wine"]
        if processor:
            self.env["WINELOADERNOEXEC"] = "1"
            self.wine = [*emulated(processor), WINE64]
        self.locale = locale
        self.lurvo = lurvo
        self.processor = processor
        self.label = f"{Path(lurvo).name}, {locale}{on_processor(processor)}"

    def program(self, name: str) -> Path:
        if name == "lurvo":
            return self.build / self.lurvo
        return self.build / HELPERS.get(name, ".") / f"{name}.exe"

    def command(self, program: str, args: list[str]) -> list[str]:
        try:
            "".join(args).encode("utf-8")
            return [*self.wine, str(self.program(program)), *args]
        except UnicodeEncodeError:  # an unpaired surrogate, which the Unix side cannot spell
            (name,) = args  # the probe passes it to CreateProcessW as the UTF-16 it is
            probe = self.program("wine_probe")
            return [
                *self.wine,
                str(probe),
                "start",
                windows_path(self.program(program)),
                utf16_units(name),
            ]

    def run(self, program: str, args: list[str], cwd: Path, console: bool = False) -> Run:
        before = read_output(cwd)
        run = run_process(self.command(program, args), cwd, self.env, console)
        crashed = WINE_CRASH.search(run.stderr)
        if crashed and not LURVO_MESSAGE.search(run.stderr) and run.output == before:
            print(
                f"     rerun once: Wine crashed before {program} produced anything "
                f"({self.label}, {' '.join(args)}): {crashed.group().decode(errors='replace')}",
                flush=True,
            )
            run = run_process(self.command(program, args), cwd, self.env, console)
            run.rerun = True
        return run

    def start(self, args: list[str], cwd: Path) -> subprocess.Popen:
        return subprocess.Popen(
            self.command("lurvo", args),
            cwd=cwd,
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )


def report(name: str, problems: list[str], success: str) -> None:
    """One line for a test: "ok" and what it saw, or "FAIL" and every problem found."""
    if problems:
        failures.append(name)
        print(f"FAIL {name}: " + "; ".join(problems), flush=True)
    else:
        print(f"ok   {name}: {success}", flush=True)


def fresh_directory(path: Path) -> Path:
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def describe(output: bytes | None) -> str:
    return "absent" if output is None else f"{len(output)} bytes"


def message_problems(run: Run, message: str, console: bool) -> list[str]:
    """On a pipe lurvo.exe's message must be UTF-8 with each line feed written as carriage
    return and line feed; on a console it must read as `message`."""
    if console:
        shown = console_text(run.stderr)
        return [] if shown == message else [f"the console shows {shown!r}, expected {message!r}"]
    expected = message.replace("\n", "\r\n").encode()
    return [] if run.stderr == expected else [f"standard error {run.stderr!r}, not {expected!r}"]
