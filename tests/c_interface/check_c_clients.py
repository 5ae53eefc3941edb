#!/usr/bin/env python3
"""Holds a client of the C interface (lurvo/lurvo_c.h) to the lurvo program and to the C++
interface: Python's standard library only, so that any python3 runs it.

    check_c_clients.py --lurvo build/lurvo --make-shoreline build/make_shoreline \\
        --dump-unit-vectors build/tests/windows/dump_unit_vectors CLIENT

CLIENT is one of
    --program build/tests/c_interface/c_client      the C program c_client.c, run as a child
    --wine c_client.exe                             the same program built for Windows, under
                                                    Wine (liblurvo.dll beside it, if it
                                                    imports it)
    --ctypes build/liblurvo.so.2                    the shared library through ctypes, in this
                                                    process: no NumPy, no module

For each case the program runs in a fresh directory as `lurvo INPUT`, writing output.xml, and
the client makes the same call in a directory prepared alike, the input by the same relative
path, the output "output.xml": so that the sentences name the same paths on every platform.
Checked, case by case (CASES):
  - lurvo_convert_file, lurvo_convert_file_atomically and lurvo_convert_to_callback: the
    outcome (0 exactly when the program's status is 0, and the named code the case expects),
    the sentence (the program's message without "lurvo:  " and the line feed), and the bytes
    the output holds afterwards: the program's output.xml byte for byte (all or nothing: as it
    was, after a failure); the counts of polygons, points and trailing bytes against a model
    of the input;
  - a callback that refuses its second load: the write failure's outcome and sentence, as the
    program gives them for an output.xml it cannot write, and exactly the first load written;
  - the reader with lurvo_to_unit_vectors, a point at a time and in batches of several sizes:
    the vectors bit for bit as the C++ interface computes them (dump_unit_vectors), the
    reader's outcome and sentence at the end;
  - lurvo_format_coordinate against an exact decimal reference on special and random values;
  - lurvo_version_string against include/lurvo/version.h.
Exit status 0 when everything holds, 1 otherwise (each difference printed).
"""

import argparse
import ctypes
import decimal
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
PREFIX = b"lurvo:  "
LOAD = 1 << 20
HEADER_SIZE = 36
POINT_SIZE = 8
failures: list[str] = []


def fail(text: str) -> None:
    failures.append(text)
    print(f"FAIL: {text}")


# ---- The inputs and a model of each ----------------------------------------------------------


def model(data: bytes) -> dict:
    """What a conversion of `data` reports in its counts: polygons begun, whole points, and the
    bytes after the last whole record."""
    offset, polygons, points = 0, 0, 0
    while len(data) - offset >= HEADER_SIZE:
        count = struct.unpack_from(">i", data, offset + 4)[0]
        offset += HEADER_SIZE
        polygons += 1
        wanted = max(count, 0)
        whole = min(wanted, (len(data) - offset) // POINT_SIZE)
        points += whole
        offset += whole * POINT_SIZE
        if whole < wanted:
            break
    return {"polygons": polygons, "points": points, "trailing": len(data) - offset}


def cut_of(data: bytes) -> tuple[int, int]:
    """The polygon whose point list `data` cuts, and the index of its first point missing."""
    offset = 0
    while True:
        polygon, count = struct.unpack_from(">ii", data, offset)
        offset += HEADER_SIZE
        whole = (len(data) - offset) // POINT_SIZE
        if whole < max(count, 0):
            return polygon, whole
        offset += max(count, 0) * POINT_SIZE


def make_inputs(cases: Path, make_shoreline: Path) -> None:
    cases.mkdir()
    for name in ("land-110m.b", "land-50m.b", "synthetic_islands.b"):
        shutil.copy(SOURCE / "data" / name, cases / name)
    # More than one reader buffer and several document loads.
    subprocess.run([str(make_shoreline), str(cases / "generated.b"), "200000", "7"], check=True)
    sample = (SOURCE / "data" / "land-110m.b").read_bytes()
    (cases / "cut.b").write_bytes(sample[:100])  # inside polygon 1's point list
    (cases / "trailing.b").write_bytes(sample + b"\x00" * 5)  # ends inside a header
    (cases / "empty.b").write_bytes(b"")


@dataclass
class Case:
    name: str
    input: str  # relative to the run's directory
    outcome: str  # the name of the code the C interface must answer
    prepare: str = ""  # "output-directory": output.xml is a directory; "input-is-output"


CASES = [
    Case("land-110m", "../cases/land-110m.b", "LURVO_CONVERTED"),
    Case("land-50m", "../cases/land-50m.b", "LURVO_CONVERTED"),
    Case("synthetic_islands", "../cases/synthetic_islands.b", "LURVO_CONVERTED"),
    Case("generated", "../cases/generated.b", "LURVO_CONVERTED"),
    Case("ends inside a header", "../cases/trailing.b", "LURVO_CONVERTED"),
    Case("empty", "../cases/empty.b", "LURVO_CONVERTED"),
    Case("cut point list", "../cases/cut.b", "LURVO_POINT_CUT_SHORT"),
    Case("missing input", "../cases/missing.b", "LURVO_INPUT_NOT_FOUND"),
    Case("directory as input", "../cases", "LURVO_INPUT_NOT_FOUND"),
    Case("input is the output", "output.xml", "LURVO_INPUT_IS_OUTPUT", "input-is-output"),
    Case("unwritable output", "../cases/land-110m.b", "LURVO_WRITE_FAILED", "output-directory"),
]


def prepare(directory: Path, case: Case) -> None:
    if directory.exists():
        shutil.rmtree(directory)
    directory.mkdir()
    if case.prepare == "output-directory":
        (directory / "output.xml").mkdir()
    elif case.prepare == "input-is-output":
        shutil.copy(SOURCE / "data" / "land-110m.b", directory / "output.xml")


def left_in(directory: Path) -> bytes | str:
    """What output.xml is after a run: its bytes, "(absent)" or "(directory)"."""
    output = directory / "output.xml"
    if output.is_dir():
        return "(directory)"
    return output.read_bytes() if output.is_file() else "(absent)"


@dataclass
class Program:
    status: int
    sentence: str
    output: bytes | str


def run_program(lurvo: Path, root: Path, case: Case) -> Program:
    directory = root / "program"
    prepare(directory, case)
    done = subprocess.run(
        [str(lurvo), case.input], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True
    )
    message = done.stderr
    if message and not (message.startswith(PREFIX) and message.endswith(b"\n")):
        raise SystemExit(f"{case.name}: the program said {message!r}")
    sentence = message[len(PREFIX) : -1].decode() if message else ""
    return Program(done.returncode, sentence, left_in(directory))


# ---- The clients -----------------------------------------------------------------------------


def parse_report(text: str) -> dict:
    """The two lines of c_client's report as a dict of ints, "name" and "message"."""
    lines = text.replace("\r\n", "\n").split("\n")
    fields = dict(item.split("=", 1) for item in lines[0].split(" "))
    report = {key: (value if key == "name" else int(value)) for key, value in fields.items()}
    report["message"] = lines[1][len("message=") :]
    return report


class CommandClient:
    """c_client as a child process: natively, or under Wine."""

    def __init__(self, command: list[str], env: dict | None = None):
        self.command = command
        self.env = env

    def run(self, arguments: list[str], cwd: Path) -> str:
        done = subprocess.run(
            self.command + arguments,
            cwd=cwd,
            env=self.env,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=600,
        )
        if done.returncode != 0:
            raise SystemExit(
                f"{' '.join(self.command + arguments)}: status {done.returncode}, "
                f"{done.stderr.decode(errors='replace')}"
            )
        return done.stdout.decode()

    def convert(self, how: str, case: Case, cwd: Path) -> dict:
        return parse_report(self.run([how, case.input, "output.xml"], cwd))

    def callback(self, case: Case, cwd: Path, file: str, name: str, refuse: int) -> dict:
        return parse_report(self.run(["callback", case.input, file, name, str(refuse)], cwd))

    def vectors(self, case: Case, cwd: Path, file: str, batch: int) -> dict:
        return parse_report(self.run(["vectors", case.input, file, str(batch)], cwd))

    def format(self, values: list[float], cwd: Path) -> list[tuple[str, int]]:
        bits = [f"{struct.unpack('<Q', struct.pack('<d', v))[0]:016x}" for v in values]
        lines = self.run(["format", *bits], cwd).split()
        return [(lines[i], int(lines[i + 1])) for i in range(0, len(lines), 2)]

    def version(self, cwd: Path) -> str:
        return self.run(["version"], cwd).strip()


WRITE_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)


class PolygonHeader(ctypes.Structure):
    _fields_ = [
        ("polygon_id", ctypes.c_int32),
        ("point_count", ctypes.c_int32),
        ("attributes", ctypes.c_int32 * 6),
        ("wrap_flag", ctypes.c_int16),
        ("attribute_short", ctypes.c_int16),
        ("east_limit", ctypes.c_int32),
    ]


class CtypesClient:
    """The shared library through ctypes, in this process: what c_client does, in Python."""

    def __init__(self, library: Path):
        lib = ctypes.CDLL(str(library))
        signatures = {
            "lurvo_error_create": (ctypes.c_void_p, []),
            "lurvo_error_free": (None, [ctypes.c_void_p]),
            "lurvo_error_outcome": (ctypes.c_int, [ctypes.c_void_p]),
            "lurvo_error_message": (ctypes.c_char_p, [ctypes.c_void_p]),
            "lurvo_error_system_error": (ctypes.c_int, [ctypes.c_void_p]),
            "lurvo_error_polygon_id": (ctypes.c_int32, [ctypes.c_void_p]),
            "lurvo_error_point_index": (ctypes.c_int32, [ctypes.c_void_p]),
            "lurvo_error_polygon_count": (ctypes.c_uint64, [ctypes.c_void_p]),
            "lurvo_error_point_count": (ctypes.c_uint64, [ctypes.c_void_p]),
            "lurvo_error_trailing_bytes": (ctypes.c_uint32, [ctypes.c_void_p]),
            "lurvo_outcome_name": (ctypes.c_char_p, [ctypes.c_int]),
            "lurvo_convert_file": (ctypes.c_int, [ctypes.c_char_p] * 2 + [ctypes.c_void_p]),
            "lurvo_convert_file_atomically": (
                ctypes.c_int,
                [ctypes.c_char_p] * 2 + [ctypes.c_void_p],
            ),
            "lurvo_convert_to_callback": (
                ctypes.c_int,
                [ctypes.c_char_p, WRITE_CALLBACK, ctypes.c_void_p, ctypes.c_char_p]
                + [ctypes.c_void_p],
            ),
            "lurvo_reader_open": (ctypes.c_void_p, [ctypes.c_char_p, ctypes.c_void_p]),
            "lurvo_reader_next_polygon": (
                ctypes.c_int,
                [ctypes.c_void_p, ctypes.POINTER(PolygonHeader), ctypes.c_void_p],
            ),
            "lurvo_reader_read_points": (
                ctypes.c_size_t,
                [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
                + [ctypes.c_size_t, ctypes.c_void_p],
            ),
            "lurvo_reader_trailing_bytes": (ctypes.c_uint32, [ctypes.c_void_p]),
            "lurvo_reader_close": (None, [ctypes.c_void_p]),
            "lurvo_to_unit_vectors": (
                ctypes.c_int,
                [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int16]
                + [ctypes.c_int32, ctypes.c_void_p],
            ),
            "lurvo_format_coordinate": (
                ctypes.c_size_t,
                [ctypes.c_double, ctypes.c_char_p, ctypes.c_size_t],
            ),
            "lurvo_version_string": (ctypes.c_char_p, []),
            "lurvo_version_number": (ctypes.c_int, []),
        }
        for name, (result, arguments) in signatures.items():
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = arguments
        self.lib = lib

    def report(self, error: int, loads: int = 0) -> dict:
        lib = self.lib
        outcome = lib.lurvo_error_outcome(error)
        name = lib.lurvo_outcome_name(outcome)
        return {
            "outcome": outcome,
            "name": name.decode() if name is not None else "(none)",
            "system_error": lib.lurvo_error_system_error(error),
            "polygon": lib.lurvo_error_polygon_id(error),
            "point": lib.lurvo_error_point_index(error),
            "polygons": lib.lurvo_error_polygon_count(error),
            "points": lib.lurvo_error_point_count(error),
            "trailing": lib.lurvo_error_trailing_bytes(error),
            "loads": loads,
            "message": lib.lurvo_error_message(error).decode(),
        }

    def with_error(self, call) -> dict:
        error = self.lib.lurvo_error_create()
        try:
            loads = call(error)
            return self.report(error, loads or 0)
        finally:
            self.lib.lurvo_error_free(error)

    def convert(self, how: str, case: Case, cwd: Path) -> dict:
        function = {
            "convert": self.lib.lurvo_convert_file,
            "atomic": self.lib.lurvo_convert_file_atomically,
        }[how]
        with working_directory(cwd):
            return self.with_error(
                lambda error: function(case.input.encode(), b"output.xml", error)
            )

    def callback(self, case: Case, cwd: Path, file: str, name: str, refuse: int) -> dict:
        pieces: list[bytes] = []

        def write(context, bytes_, size):
            if len(pieces) + 1 == refuse:
                pieces.append(b"")
                return 0
            pieces.append(ctypes.string_at(bytes_, size))
            return 1

        callback = WRITE_CALLBACK(write)

        def call(error):
            self.lib.lurvo_convert_to_callback(
                case.input.encode(), callback, None, name.encode(), error
            )
            return len(pieces)

        with working_directory(cwd):
            report = self.with_error(call)
        (cwd / file).write_bytes(b"".join(pieces))
        return report

    def vectors(self, case: Case, cwd: Path, file: str, batch: int) -> dict:
        lib = self.lib
        longitudes = (ctypes.c_int32 * batch)()
        latitudes = (ctypes.c_int32 * batch)()
        xyz = (ctypes.c_double * (3 * batch))()
        dump = bytearray()

        def call(error):
            reader = lib.lurvo_reader_open(case.input.encode(), error)
            if not reader:
                return
            try:
                header = PolygonHeader()
                while lib.lurvo_reader_next_polygon(reader, ctypes.byref(header), error) == 1:
                    while True:
                        arrived = lib.lurvo_reader_read_points(
                            reader, longitudes, latitudes, batch, error
                        )
                        if arrived == 0:
                            break
                        if lib.lurvo_to_unit_vectors(
                            longitudes, latitudes, arrived, header.wrap_flag, header.east_limit, xyz
                        ):
                            fail(f"{case.name}: lurvo_to_unit_vectors refused its arrays")
                        dump.extend(struct.pack(f"<{3 * arrived}d", *xyz[: 3 * arrived]))
                if lib.lurvo_reader_trailing_bytes(reader) != lib.lurvo_error_trailing_bytes(error):
                    fail(f"{case.name}: the reader's and the handle's trailing bytes differ")
            finally:
                lib.lurvo_reader_close(reader)

        with working_directory(cwd):
            report = self.with_error(call)
        (cwd / file).write_bytes(bytes(dump))
        return report

    def format(self, values: list[float], cwd: Path) -> list[tuple[str, int]]:
        text = ctypes.create_string_buffer(317)
        result = []
        for value in values:
            length = self.lib.lurvo_format_coordinate(value, text, len(text))
            result.append((text.value.decode(), length))
        return result

    def version(self, cwd: Path) -> str:
        return f"{self.lib.lurvo_version_string().decode()} {self.lib.lurvo_version_number()}"


class working_directory:
    def __init__(self, path: Path):
        self.path = path

    def __enter__(self):
        self.previous = os.getcwd()
        os.chdir(self.path)

    def __exit__(self, *exc):
        os.chdir(self.previous)


# ---- The checks ------------------------------------------------------------------------------


def check_report(what: str, report: dict, case: Case, program: Program, data: bytes | None):
    if report["name"] != case.outcome:
        fail(f"{what}: outcome {report['outcome']} {report['name']}, not {case.outcome}")
    if (report["outcome"] == 0) != (program.status == 0):
        fail(f"{what}: outcome {report['outcome']}, the program's status {program.status}")
    if report["message"] != program.sentence:
        fail(f"{what}: {report['message']!r}, the program said {program.sentence!r}")
    if case.name == "missing input" and report["system_error"] != 2:  # ENOENT everywhere
        fail(f"{what}: system error {report['system_error']}, not ENOENT")
    # The counts of a conversion that reached the input's records.
    if data is not None and case.outcome in ("LURVO_CONVERTED", "LURVO_POINT_CUT_SHORT"):
        expected = model(data)
        got = {key: report[key] for key in expected}
        if got != expected:
            fail(f"{what}: counts {got}, the input's {expected}")
    if case.outcome == "LURVO_POINT_CUT_SHORT" and data is not None:
        polygon, point = cut_of(data)
        if (report["polygon"], report["point"]) != (polygon, point):
            fail(
                f"{what}: cut at polygon {report['polygon']}, point {report['point']}, "
                f"not {polygon}, {point}"
            )


def describe(output: bytes | str) -> str:
    return output if isinstance(output, str) else f"{len(output)} bytes"


def check_conversions(client, lurvo: Path, root: Path) -> None:
    for case in CASES:
        program = run_program(lurvo, root, case)
        path = (root / "program" / case.input).resolve()
        data = path.read_bytes() if path.is_file() and case.prepare != "input-is-output" else None
        if case.outcome == "LURVO_INPUT_IS_OUTPUT":
            data = None
        before = "(directory)" if case.prepare == "output-directory" else "(absent)"
        if case.prepare == "input-is-output":
            before = (SOURCE / "data" / "land-110m.b").read_bytes()
        for how in ("convert", "atomic"):
            directory = root / "client"
            prepare(directory, case)
            report = client.convert(how, case, directory)
            what = f"{case.name}, {how}"
            check_report(what, report, case, program, data)
            # All or nothing: as it was after a failure.
            wanted = program.output if how == "convert" or program.status == 0 else before
            left = left_in(directory)
            if left != wanted:
                fail(f"{what}: output.xml {describe(left)}, not {describe(wanted)}")
            leftovers = sorted(p.name for p in directory.iterdir() if p.name != "output.xml")
            if leftovers:
                fail(f"{what}: files left beside the output: {leftovers}")
        print(f"{case.name}: {case.outcome}, as the program ({describe(program.output)})")
        if case.prepare:
            continue  # a callback has no output file to refuse or to be
        directory = root / "client"
        prepare(directory, case)
        report = client.callback(case, directory, "document", "output.xml", 0)
        check_report(f"{case.name}, callback", report, case, program, data)
        document = (directory / "document").read_bytes()
        wanted = program.output if isinstance(program.output, bytes) else b""
        if document != wanted:
            fail(f"{case.name}, callback: {len(document)} bytes, not the program's {len(wanted)}")
        if program.status == 0 and report["loads"] != len(wanted) // LOAD + 1:
            fail(f"{case.name}, callback: {report['loads']} calls for {len(wanted)} bytes")
        print(f"{case.name}, callback: {report['loads']} calls")


def check_refusal(client, lurvo: Path, root: Path) -> None:
    """A callback that refuses its second load, against the program's unwritable output.xml."""
    unwritable = next(case for case in CASES if case.prepare == "output-directory")
    program = run_program(lurvo, root, unwritable)
    generated = next(case for case in CASES if case.name == "generated")
    converted = run_program(lurvo, root, generated)
    directory = root / "client"
    prepare(directory, generated)
    report = client.callback(generated, directory, "document", "output.xml", 2)
    what = "a callback refusing its second load"
    if report["name"] != "LURVO_WRITE_FAILED" or report["message"] != program.sentence:
        fail(f"{what}: {report['name']} {report['message']!r}, not {program.sentence!r}")
    if report["system_error"] != 0 or report["loads"] != 2:
        fail(f"{what}: system error {report['system_error']}, {report['loads']} calls")
    if (directory / "document").read_bytes() != converted.output[:LOAD]:
        fail(f"{what}: not exactly the document's first load taken")
    print(f"{what}: {report['name']}, {report['message']!r}")


def check_vectors(client, dump_unit_vectors: Path, lurvo: Path, root: Path) -> None:
    reference = root / "reference.bin"
    for name, batches in (
        ("land-110m", (1, 7, 4096)),
        ("generated", (1000, 200000)),  # beyond the C++ reader's 131072 a read
        ("ends inside a header", (333,)),
        ("cut point list", (1, 5)),
        ("missing input", (10,)),
        ("directory as input", (10,)),
    ):
        case = next(c for c in CASES if c.name == name)
        program = run_program(lurvo, root, case)
        directory = root / "client"
        prepare(directory, case)
        input_path = (directory / case.input).resolve()
        if input_path.is_file():
            subprocess.run(
                [str(dump_unit_vectors), str(input_path), str(reference)],
                stdin=subprocess.DEVNULL,
                check=False,  # status 1 at a cut, with the vectors before it written
            )
            wanted = reference.read_bytes()
        else:
            wanted = b""
        for batch in batches:
            report = client.vectors(case, directory, "vectors.bin", batch)
            what = f"{name}, vectors {batch} a call"
            got = (directory / "vectors.bin").read_bytes()
            if got != wanted:
                first = next(
                    (i for i in range(min(len(got), len(wanted))) if got[i] != wanted[i]), None
                )
                fail(
                    f"{what}: {len(got)} bytes, the C++ interface's {len(wanted)}; first difference {first}"
                )
            if report["name"] != case.outcome or report["message"] != program.sentence:
                fail(
                    f"{what}: {report['name']} {report['message']!r}, the program: {program.sentence!r}"
                )
            if input_path.is_file():
                expected = model(input_path.read_bytes())
                got_counts = {key: report[key] for key in expected}
                if got_counts != expected:
                    fail(f"{what}: counts {got_counts}, the input's {expected}")
        print(f"{name}: {len(wanted) // 24} vectors bit for bit, {case.outcome}")


def reference_text(value: float) -> str:
    """The document's text of `value`, exactly: its decimal value rounded to 17 significant
    digits, then to five decimals, halves away from zero both times; a negative value keeps its
    sign."""
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    context = decimal.Context(prec=1000, rounding=decimal.ROUND_HALF_UP)
    exact = decimal.Decimal(value)
    if exact == 0:
        return "0.00000"
    seventeen = exact.quantize(
        decimal.Decimal(1).scaleb(exact.adjusted() - 16),
        rounding=decimal.ROUND_HALF_UP,
        context=context,
    )
    five = seventeen.quantize(
        decimal.Decimal("0.00001"), rounding=decimal.ROUND_HALF_UP, context=context
    )
    text = f"{five.copy_abs():f}"  # abs() would round to the default 28 digits
    return ("-" if value < 0 else "") + text


def check_format(client, root: Path) -> None:
    generator = random.Random(24)
    values = [0.015625, 0.123455, -1e-9, -0.0, 0.0, 1.0, -1.0, 0.999996, 0.5, -0.000005]
    values += [sys.float_info.max, -sys.float_info.max, 5e-324, 1e300, -123456.789]
    values += [math.inf, -math.inf, math.nan]
    values += [generator.uniform(-1, 1) for _ in range(200)]
    values += [
        struct.unpack("<d", struct.pack("<Q", generator.getrandbits(64)))[0] for _ in range(50)
    ]
    got = client.format(values, root)
    for value, (text, length) in zip(values, got, strict=True):
        wanted = reference_text(value)
        if text != wanted or length != len(wanted):
            fail(f"format {value!r}: {text!r} ({length}), not {wanted!r}")
    longest = max(length for _, length in got)
    if longest != 316:
        fail(f"the longest text is {longest} characters, not LURVO_MAX_COORDINATE_LENGTH 316")
    print(f"format: {len(values)} values as the exact reference writes them")


def check_version(client, root: Path) -> None:
    header = (SOURCE / "include" / "lurvo" / "version.h").read_text()
    parts = [
        int(re.search(rf"#define LURVO_VERSION_{part} (\d+)", header).group(1))
        for part in ("MAJOR", "MINOR", "PATCH")
    ]
    wanted = f"{'.'.join(map(str, parts))} {parts[0] * 10000 + parts[1] * 100 + parts[2]}"
    got = client.version(root)
    if got != wanted:
        fail(f"version {got!r}, not {wanted!r}")
    print(f"version: {got}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lurvo", type=Path, required=True)
    parser.add_argument("--make-shoreline", type=Path, required=True)
    parser.add_argument("--dump-unit-vectors", type=Path, required=True)
    kind = parser.add_mutually_exclusive_group(required=True)
    kind.add_argument("--program", type=Path)
    kind.add_argument("--wine", type=Path)
    kind.add_argument("--ctypes", type=Path)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="lurvo-c-clients-") as temporary:
        root = Path(temporary)
        make_inputs(root / "cases", options.make_shoreline.resolve())
        wine = None
        if options.program:
            client = CommandClient([str(options.program.resolve())])
        elif options.wine:
            sys.path.insert(0, str(SOURCE / "tests" / "windows"))
            from wine import Wine

            wine = Wine(root)
            wine.start()
            client = CommandClient(["wine", str(options.wine.resolve())], wine.env)
        else:
            client = CtypesClient(options.ctypes.resolve())
        try:
            check_version(client, root)
            check_conversions(client, options.lurvo.resolve(), root)
            check_refusal(client, options.lurvo.resolve(), root)
            check_vectors(
                client, options.dump_unit_vectors.resolve(), options.lurvo.resolve(), root
            )
            check_format(client, root)
        finally:
            if wine is not None:
                wine.stop()
    if failures:
        print(f"{len(failures)} differences")
        return 1
    print("the C interface's client agrees with the program and the C++ interface in every case")
    return 0


if __name__ == "__main__":
    sys.exit(main())
