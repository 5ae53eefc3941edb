#!/usr/bin/env python3
"""End-to-end benchmark of lurvo: paired runs beside a plain stdio converter and the floor.
It prints first the machine it runs on, as support/machine.py describes it.

For each input size (1M and 10M vertices by default) and each shape (--shapes) it makes a
deterministic shoreline file with make_shoreline: "islands" (its wobbly islands, mostly of 3 to
400 vertices), "long" (polygons of 10^5 random vertices), or a number N (polygons of N random
vertices each: 5 and 1 by default, where a polygon costs more than its vertices). Then it runs
ROUNDS rounds. A round runs, in an order that rotates from round to round, each in the same
scratch directory where output.xml already exists:

  lurvo      lurvo INPUT
  stdio      stdio_converter INPUT (fread per record, fprintf "%.5f")   [only at the largest
             size and on the islands, unless --stdio-everywhere]
  floor      write_floor: the same byte count as lurvo's output.xml, written from memory
             with write(2) in 1 MiB loads onto the existing output.xml, truncation included:
             the cost of writing those bytes at all

Every command starts after `sync`, so that no earlier run's dirty pages are still in flight.
It prints per size the median wall time of each, its spread (lowest and highest), the medians
of the paired ratios, and the peak resident memory of lurvo (GNU time's %M, the child's getrusage).
With --shared-build-dir (run_benchmarks.sh makes one), the program of a build against the
shared library runs in every round too ("lurvo-shared"), paired with the static one; with
--other-build-dir, the program of another build ("lurvo-other", an earlier version, say), paired
the same way. The program runs the widest build of the vector kernels that the processor runs;
each build's whole conversion in process, beside the floor written in process too, follows for
every shape at the largest size (conversion_timing); --programs-only stops there. Then the
caller's threads: PARALLEL files of --parallel-vertices each converted at once by PARALLEL lurvo
processes and by PARALLEL threads of one process (parallel_conversions, convert_file in each),
against one process converting one of them. Then the in-memory benchmark: how often the block path falls back to to_unit_vector and format_coordinate (on
random vertices, the generated input and the sample files), and each stage's cost per vertex
for every build of the vector kernels that the processor runs. Last, the whole block path's
cost per vertex for each build (block_path_timing), of the Linux program and, with
--windows-build, of the Windows one under Wine, side by side; and to_unit_vectors' cost per
vertex for each build of the correctly rounded sine and cosine (unit_vectors_timing, on as many
random vertices as the largest size); and the C interface against the C++ one it calls
(c_interface_timing, on the largest input). Last, the places: files of PLACES_VERTICES vertices
made of one kind of place each (make_shoreline --places: random vertices, the antimeridian, the
poles, both coordinates at multiples of 90 degrees), lurvo on each in paired rounds beside the
floor, with each file's time against the random file's, and the block path and to_unit_vectors
per build on each, in memory.

With other work on the machine, pin every command to one core (--cpu) and take more rounds.

  bench/run_benchmarks.py --build-dir build-bench [--shared-build-dir build-bench-shared]
                          [--rounds 5] [--sizes 1000000,10000000] [--shapes islands,long,5,1]
                          [--dir /dev/shm] [--cpu 7] [--other-build-dir build-before]
                          [--parallel 8] [--parallel-vertices 5000000]
                          [--windows-build build-bench-windows] [--places-vertices 2000000]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


# support/machine.py: the machine, as the speed documents name it.
sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
)
from machine import describe as describe_machine  # noqa: E402

GNU_TIME = "/usr/bin/time"
SAMPLES = ["data/land-110m.b", "data/land-50m.b"]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILDS = ["avx512", "avx2", "baseline"]


def pinned(args, command):
    return ["taskset", "-c", str(args.cpu)] + command if args.cpu is not None else command


def run_timed(command, cwd):
    """Runs command after sync; returns (wall seconds, peak RSS in KiB or None).

    The peak resident memory comes from GNU time, a small C program, wrapped around every
    command alike: a child forked from this Python process would report at least Python's own
    resident memory, which the child's counter inherits at the fork."""
    subprocess.run(["sync"], check=True)
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss_file:
        wrapped = command
        if os.access(GNU_TIME, os.X_OK):
            wrapped = [GNU_TIME, "-f", "%M", "-o", rss_file.name] + command
        start = time.perf_counter()
        status = subprocess.run(wrapped, cwd=cwd, stdin=subprocess.DEVNULL).returncode
        elapsed = time.perf_counter() - start
        if status != 0:
            sys.exit(f"{' '.join(command)} failed with status {status}")
        text = rss_file.read().strip()
        return elapsed, int(text.splitlines()[-1]) if text else None


def describe(label, values, unit="s", scale=1.0):
    scaled = [v * scale for v in values]
    return (
        f"  {label:<22} median {statistics.median(scaled):8.3f} {unit}"
        f"   (lowest {min(scaled):.3f}, highest {max(scaled):.3f}, {len(scaled)} runs)"
    )


LONG_POLYGON = 100000  # the vertices of each polygon of the shape "long"


def make_input(args, scratch, vertices, shape):
    """The shoreline file of `vertices` vertices in `shape`, made once; its path."""
    name = "coast" if shape == "islands" else f"{shape}-point" if shape != "long" else "long"
    input_path = os.path.join(scratch, f"{name}-{vertices}.b")
    if not os.path.exists(input_path):
        command = [os.path.join(os.path.abspath(args.build_dir), "make_shoreline")]
        if shape != "islands":
            command += ["--polygon-points", str(LONG_POLYGON if shape == "long" else int(shape))]
        subprocess.run(command + [input_path, str(vertices)], check=True)
    return input_path


def benchmark_size(args, scratch, vertices, shape, with_stdio):
    tools = os.path.abspath(args.build_dir)
    input_path = make_input(args, scratch, vertices, shape)
    work = os.path.join(scratch, f"run-{shape}-{vertices}")
    os.makedirs(work, exist_ok=True)
    output = os.path.join(work, "output.xml")
    lurvo = pinned(args, [os.path.join(tools, "lurvo"), input_path])
    stdio = pinned(args, [os.path.join(tools, "stdio_converter"), input_path])

    # A warm-up run leaves output.xml behind (every timed run replaces an existing file) and
    # gives the size of the document, which the floor writes.
    run_timed(lurvo, work)
    document_size = os.path.getsize(output)
    floor = pinned(args, [os.path.join(tools, "write_floor"), str(document_size)])

    commands = {"lurvo": lurvo, "floor": floor}
    if args.shared_build_dir:
        shared = os.path.join(os.path.abspath(args.shared_build_dir), "lurvo")
        commands["lurvo-shared"] = pinned(args, [shared, input_path])
    if args.other_build_dir:
        other = os.path.join(os.path.abspath(args.other_build_dir), "lurvo")
        commands["lurvo-other"] = pinned(args, [other, input_path])
    if with_stdio:
        commands["stdio"] = stdio
    names = list(commands)
    times = {name: [] for name in names}
    rss = []
    for round_index in range(args.rounds):
        order = names[round_index % len(names) :] + names[: round_index % len(names)]
        for name in order:
            elapsed, peak = run_timed(commands[name], work)
            times[name].append(elapsed)
            if name == "lurvo":
                rss.append(peak)
            if name.startswith("lurvo") and os.path.getsize(output) != document_size:
                sys.exit(f"{name}'s output.xml differs in size from the first run's")

    print(
        f"\n{vertices} vertices ({SHAPES.get(shape, f'polygons of {shape} random vertices')}), "
        f"output.xml {document_size / 1e6:.1f} MB "
        f"({document_size / vertices:.1f} bytes a vertex), {args.rounds} paired rounds"
    )
    for name in names:
        print(describe(name, times[name]))
    print(describe("lurvo per vertex", [t / vertices for t in times["lurvo"]], "ns", 1e9))
    floor_ratios = [l / f for l, f in zip(times["lurvo"], times["floor"])]
    print(describe("lurvo / floor", floor_ratios, "x"))
    if "lurvo-shared" in times:
        shared_ratios = [s / l for s, l in zip(times["lurvo-shared"], times["lurvo"])]
        print(describe("shared / static", shared_ratios, "x"))
    if "lurvo-other" in times:
        other_ratios = [o / l for o, l in zip(times["lurvo-other"], times["lurvo"])]
        print(describe("other / lurvo", other_ratios, "x"))
        other_floor = [o / f for o, f in zip(times["lurvo-other"], times["floor"])]
        print(describe("other / floor", other_floor, "x"))
    if with_stdio:
        stdio_ratios = [s / l for s, l in zip(times["stdio"], times["lurvo"])]
        print(describe("stdio / lurvo", stdio_ratios, "x"))
    if None in rss:
        print(f"  lurvo peak RSS: not measured ({GNU_TIME} is missing: apt-get install time)")
        return None
    print(
        f"  {'lurvo peak RSS':<22} median {statistics.median(rss)} KiB"
        f"   (lowest {min(rss)}, highest {max(rss)})"
    )
    return max(rss)


SHAPES = {
    "islands": "make_shoreline's islands",
    "long": f"polygons of {LONG_POLYGON} random vertices",
    "1": "polygons of 1 random vertex",
}


def conversion_figures(args, scratch, vertices, shapes):
    """Each build's whole conversion in process against the floor written in process
    (conversion_timing), for every shape: the figures of the builds that the program does not
    take on this processor."""
    timing = os.path.join(os.path.abspath(args.build_dir), "conversion_timing")
    if not os.path.exists(timing):
        return
    rounds = "3" if args.quick else str(max(5, args.rounds))
    work = os.path.join(scratch, "in-process")
    os.makedirs(work, exist_ok=True)
    print(f"\neach build's conversion in process, {vertices} vertices, {rounds} rounds:")
    for shape in shapes:
        print(f"  {SHAPES.get(shape, f'polygons of {shape} random vertices')}:")
        sys.stdout.flush()
        input_path = make_input(args, scratch, vertices, shape)
        lines = subprocess.run(
            pinned(args, [timing, input_path, rounds]),
            cwd=work,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            check=True,
        )
        for line in lines.stdout.splitlines():
            print(f"    {line}")


def run_at_once(commands, cwds):
    """Starts every command at once (after one sync) and returns the wall time until the last
    one ended."""
    subprocess.run(["sync"], check=True)
    start = time.perf_counter()
    children = [
        subprocess.Popen(c, cwd=d, stdin=subprocess.DEVNULL) for c, d in zip(commands, cwds)
    ]
    statuses = [child.wait() for child in children]
    elapsed = time.perf_counter() - start
    if any(statuses):
        sys.exit(f"a parallel conversion failed: statuses {statuses}")
    return elapsed


def benchmark_parallel(args, scratch):
    """PARALLEL conversions at once, as processes and as threads of one process."""
    tools = os.path.abspath(args.build_dir)
    count, vertices = args.parallel, args.parallel_vertices
    inputs = []
    for i in range(count):
        path = os.path.join(scratch, f"parallel-{i}.b")
        seed = str(100 + i)
        subprocess.run(
            [os.path.join(tools, "make_shoreline"), path, str(vertices), seed],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        inputs.append(path)
    works = [os.path.join(scratch, f"parallel-run-{i}") for i in range(count)]
    for work in works:
        os.makedirs(work, exist_ok=True)
    threads_out = os.path.join(scratch, "parallel-threads")
    os.makedirs(threads_out, exist_ok=True)
    lurvo = os.path.join(tools, "lurvo")
    threaded = [os.path.join(tools, "parallel_conversions"), threads_out] + inputs
    runs = {
        "one process": ([[lurvo, inputs[0]]], works[:1]),
        f"{count} processes": ([[lurvo, p] for p in inputs], works),
        f"{count} threads": ([threaded], [scratch]),
    }
    for commands, cwds in runs.values():
        run_at_once(commands, cwds)  # warm-up: every output exists before the timed runs
    times = {name: [] for name in runs}
    names = list(runs)
    for round_index in range(args.rounds):
        for name in names[round_index % len(names) :] + names[: round_index % len(names)]:
            times[name].append(run_at_once(*runs[name]))
    for i in range(count):
        with open(os.path.join(works[i], "output.xml"), "rb") as a, open(
            os.path.join(threads_out, f"{i}.xml"), "rb"
        ) as b:
            if a.read() != b.read():
                sys.exit(f"the threads' document {i} differs from the program's")
    print(f"\n{count} conversions of {vertices} vertices at once, {args.rounds} rounds")
    for name in names:
        print(describe(name, times[name]))
    ratios = [t / p for t, p in zip(times[f"{count} threads"], times[f"{count} processes"])]
    print(describe("threads / processes", ratios, "x"))


def block_path_figures(command, cwd, env=None):
    """block_path_timing's lines as {build: "median (lowest-highest)"}, or the reason why a build
    has none."""
    lines = subprocess.run(
        command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True
    )
    if lines.returncode != 0:
        sys.exit(f"{' '.join(command)} failed with status {lines.returncode}: {lines.stderr}")
    figures = {}
    for line in lines.stdout.splitlines():
        build, *values = line.split()
        if values == ["not", "executable"]:
            figures[build] = "not executable"
        else:
            median, lowest, highest = values
            figures[build] = f"{median} ns ({lowest}-{highest})"
    return figures


def compare_block_paths(args, scratch, input_path):
    """The whole block path per build, the Linux program's and (with --windows-build) the Windows
    program's under Wine, on the same file, each writing to /dev/null."""
    rounds = "3" if args.quick else "21"
    null = os.path.join(scratch, "to-null")
    os.makedirs(null, exist_ok=True)
    if not os.path.lexists(os.path.join(null, "output.xml")):
        os.symlink("/dev/null", os.path.join(null, "output.xml"))
    linux = os.path.join(os.path.abspath(args.build_dir), "block_path_timing")
    columns = {"Linux": block_path_figures(pinned(args, [linux, input_path, rounds]), null)}
    if args.windows_build:
        sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
        from wine import Wine

        exe = os.path.join(os.path.abspath(args.windows_build), "block_path_timing.exe")
        wine = Wine(Path(tempfile.mkdtemp(prefix="wine-", dir=scratch)))
        wine.start()
        try:
            command = pinned(args, ["wine", exe, input_path, rounds])
            columns["Windows, under Wine"] = block_path_figures(command, null, wine.env)
        finally:
            wine.stop()
    print(
        f"\nthe whole block path in memory, a vertex, median of {rounds} rounds "
        "(lowest-highest):"
    )
    print("  " + f"{'build':<10}" + "".join(f"{name:<28}" for name in columns))
    for build in BUILDS:
        row = "".join(f"{column.get(build, 'not built'):<28}" for column in columns.values())
        print(f"  {build:<10}{row}")


def unit_vector_figures(args, vertices):
    """to_unit_vectors' cost a vertex for each build of the sine and cosine kernels, beside
    to_unit_vector one vertex at a time and the formula with the C library's sin and cos
    (unit_vectors_timing), on random vertices in memory."""
    timing = os.path.join(os.path.abspath(args.build_dir), "unit_vectors_timing")
    if not os.path.exists(timing):
        return
    rounds = max(3, args.rounds)
    print(
        f"\nto_unit_vectors, ns a vertex (median, lowest, highest), {vertices} random vertices, "
        f"{rounds} paired rounds:"
    )
    sys.stdout.flush()
    subprocess.run(pinned(args, [timing, str(vertices), str(rounds)]), check=True)


def c_interface_figures(args, scratch, input_path):
    """The C interface against the C++ one it calls (c_interface_timing): the conversion to a
    file and into memory, the callback against the C++ sink, the vectors and the reading."""
    timing = os.path.join(os.path.abspath(args.build_dir), "c_interface_timing")
    if not os.path.exists(timing):
        return
    rounds = max(3, args.rounds)
    print()
    sys.stdout.flush()
    subprocess.run(pinned(args, [timing, input_path, scratch, str(rounds)]), check=True)


PLACES = ["random", "antimeridian", "poles", "quarters"]


def benchmark_places(args, scratch):
    """The time of a file by where its vertices lie: lurvo on each place file beside the floor,
    in rounds that rotate the order, and each file's time against the random one's, pair by pair;
    then the block path and to_unit_vectors per build, in memory, ns a vertex."""
    tools = os.path.abspath(args.build_dir)
    vertices = args.places_vertices
    work = os.path.join(scratch, "places")
    os.makedirs(work, exist_ok=True)
    inputs = {}
    for place in PLACES:
        inputs[place] = os.path.join(scratch, f"places-{place}.b")
        subprocess.run(
            [os.path.join(tools, "make_shoreline"), inputs[place], str(vertices), "1", "--places"]
            + [place],
            check=True,
        )
    commands = {
        place: pinned(args, [os.path.join(tools, "lurvo"), inputs[place]]) for place in PLACES
    }
    run_timed(commands["random"], work)
    floor = pinned(
        args,
        [
            os.path.join(tools, "write_floor"),
            str(os.path.getsize(os.path.join(work, "output.xml"))),
        ],
    )
    commands["floor"] = floor
    names = list(commands)
    times = {name: [] for name in names}
    for round_index in range(args.rounds):
        for name in names[round_index % len(names) :] + names[: round_index % len(names)]:
            times[name].append(run_timed(commands[name], work)[0])
    print(
        f"\nthe places: lurvo on {vertices} vertices of one kind each, {args.rounds} paired rounds"
    )
    for name in names:
        ratios = [t / r for t, r in zip(times[name], times["random"])]
        print(describe(name, times[name]) + f"   / random: median {statistics.median(ratios):.2f}x")
    null = os.path.join(scratch, "to-null")
    os.makedirs(null, exist_ok=True)
    if not os.path.lexists(os.path.join(null, "output.xml")):
        os.symlink("/dev/null", os.path.join(null, "output.xml"))
    rounds = "3" if args.quick else "11"
    tables = {
        "the block path": [os.path.join(tools, "block_path_timing")],
        "to_unit_vectors": [os.path.join(tools, "unit_vectors_timing"), "--file"],
    }
    for title, command in tables.items():
        if not os.path.exists(command[0]):
            continue
        columns = {
            place: block_path_figures(pinned(args, command + [inputs[place], rounds]), null)
            for place in PLACES
        }
        print(
            f"\n{title} in memory by place, ns a vertex, median of {rounds} rounds (lowest-highest):"
        )
        print("  " + f"{'build':<10}" + "".join(f"{place:<24}" for place in PLACES))
        for build in BUILDS:
            row = "".join(f"{columns[place].get(build, 'not built'):<24}" for place in PLACES)
            print(f"  {build:<10}{row}")


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--build-dir", default="build-bench")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="1000000,10000000", help="comma-separated vertex counts")
    parser.add_argument(
        "--shapes",
        default="islands,long,5,1",
        help="comma-separated shapes of the inputs: islands, long, or N (polygons of N vertices)",
    )
    parser.add_argument("--other-build-dir", help="another build, to pair its lurvo with")
    parser.add_argument(
        "--programs-only",
        action="store_true",
        help="the programs' paired rounds and the conversions in process, nothing after them",
    )
    parser.add_argument(
        "--stdio-everywhere",
        action="store_true",
        help="run the stdio converter at every size, not only the largest",
    )
    parser.add_argument(
        "--quick",
        action="store_true",
        help="one short in-memory repetition (a smoke run, not a measurement)",
    )
    parser.add_argument(
        "--scratch",
        help="directory for inputs and outputs"
        " (default: a new temporary directory, removed afterwards)",
    )
    parser.add_argument(
        "--dir",
        help="where that temporary directory is made"
        " (e.g. /dev/shm for tmpfs; default: the system's temporary directory)",
    )
    parser.add_argument("--cpu", type=int, help="run every command on this core (taskset -c)")
    parser.add_argument(
        "--shared-build-dir", help="a build against the shared library, to pair its lurvo with"
    )
    parser.add_argument("--parallel", type=int, default=8, help="conversions at once (0: none)")
    parser.add_argument("--parallel-vertices", type=int, default=5000000)
    parser.add_argument(
        "--places-vertices",
        type=int,
        default=2000000,
        help="vertices of each place file (0: no places)",
    )
    parser.add_argument(
        "--windows-build",
        help="a Windows build (MinGW-w64) whose block_path_timing.exe runs under Wine",
    )
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    shapes = args.shapes.split(",")
    for shape in shapes:
        if shape not in ("islands", "long") and not (shape.isdigit() and int(shape) > 0):
            parser.error(f"--shapes: {shape!r} is neither islands, long nor a count of vertices")
    print(f"machine: {describe_machine()}")

    scratch = args.scratch or tempfile.mkdtemp(prefix="lurvo-bench-", dir=args.dir)
    os.makedirs(scratch, exist_ok=True)
    try:
        peaks = {}
        for vertices in sizes:
            for shape in shapes:
                with_stdio = args.stdio_everywhere or (
                    vertices == max(sizes) and shape == "islands"
                )
                peak = benchmark_size(args, scratch, vertices, shape, with_stdio)
                if shape == shapes[0]:
                    peaks[vertices] = peak
        if len(sizes) > 1 and None not in peaks.values():
            smallest, largest = min(sizes), max(sizes)
            print(
                f"\npeak RSS growth from {smallest} to {largest} vertices (highest of each): "
                f"{peaks[largest] - peaks[smallest]} KiB"
            )
        conversion_figures(args, scratch, max(sizes), shapes)
        if args.programs_only:
            return
        if args.parallel > 0:
            benchmark_parallel(args, scratch)
        benchmark = os.path.join(os.path.abspath(args.build_dir), "in_memory_benchmark")
        if os.path.exists(benchmark):
            print("\nfall-back points of the block path:")
            sys.stdout.flush()
            # The first run also reports 10^7 random vertices.
            inputs = [make_input(args, scratch, max(sizes), "islands")]
            inputs += [
                os.path.join(ROOT, s) for s in SAMPLES if os.path.exists(os.path.join(ROOT, s))
            ]
            for index, path in enumerate(inputs):
                command = [benchmark, path, "--fallback-fraction-only"]
                if index > 0:
                    command.append("--no-random")
                subprocess.run(pinned(args, command), check=True)
            print(f"\nin memory, per vertex (s/vertex), on {min(sizes)} vertices:")
            sys.stdout.flush()
            flags = (
                ["--benchmark_min_time=0.01"]
                if args.quick
                else ["--benchmark_repetitions=5", "--benchmark_report_aggregates_only"]
            )
            command = [benchmark, make_input(args, scratch, min(sizes), "islands")] + flags
            subprocess.run(pinned(args, command), check=True)
        compare_block_paths(args, scratch, make_input(args, scratch, min(sizes), "islands"))
        unit_vector_figures(args, max(sizes))
        c_interface_figures(args, scratch, make_input(args, scratch, max(sizes), "islands"))
        if args.places_vertices > 0:
            benchmark_places(args, scratch)
    finally:
        if not args.scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
