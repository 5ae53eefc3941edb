"""Speed of the Python module, printed side by side (a measurement, not a test):

- lurvo.convert against the lurvo program on the same generated file, in paired rounds;
- unit_vectors on the file's vertices against NumPy's own formula on one thread, in paired
  rounds (NumPy's sine and cosine are not correctly rounded: how often its components differ
  from the library's is printed too);
- unit_vectors on several threads at once against one, on the same vertices.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_benchmark.py --build build
    bench/python_benchmark.py --vertices 1000000 --rounds 3 --threads 2 --dir /dev/shm

The module comes from the interpreter's path (a venv with lurvo installed, or PYTHONPATH set to
a build's python/ directory); the programs from --build.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import numpy as np

import lurvo

# support/machine.py: the machine, as the speed documents name it.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from machine import describe as describe_machine  # noqa: E402

RADIANS_PER_DEGREE = 0.017453292519943295


def median_and_range(times: list[float]) -> str:
    return f"{statistics.median(times):.3f} s ({min(times):.3f}-{max(times):.3f})"


def timed(call) -> float:
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def compare_conversions(program: Path, input_path: Path, work: Path, rounds: int) -> None:
    module_output = work / "module.xml"

    def run_program() -> None:
        subprocess.run([str(program), str(input_path)], cwd=work, check=True)

    def run_module() -> None:
        lurvo.convert(input_path, module_output)

    program_times, module_times = [], []
    pair = [(run_program, program_times), (run_module, module_times)]
    for index in range(rounds):
        # Each first in every other round, so that neither always follows the other's writing.
        for call, times in pair if index % 2 == 0 else pair[::-1]:
            os.sync()
            times.append(timed(call))
    if (work / "output.xml").read_bytes() != module_output.read_bytes():
        raise SystemExit("lurvo.convert and the program wrote different documents")
    ratios = [m / p for m, p in zip(module_times, program_times)]
    size = module_output.stat().st_size / 1e6
    print(f"\nconversion, {size:.0f} MB of document in {work}, {rounds} paired rounds after sync")
    print(f"  lurvo program     {median_and_range(program_times)}")
    print(f"  lurvo.convert     {median_and_range(module_times)}")
    print(
        f"  convert / program {statistics.median(ratios):.3f} median of pairs "
        f"({min(ratios):.3f}-{max(ratios):.3f})"
    )


def numpy_formula(longitudes: np.ndarray, latitudes: np.ndarray) -> np.ndarray:
    """The vertex formula in NumPy (no wrap), inexact in the last bits."""
    lam = longitudes * 0.000001 * RADIANS_PER_DEGREE
    phi = latitudes * 0.000001 * RADIANS_PER_DEGREE
    k = np.cos(phi)
    out = np.empty((len(longitudes), 3))
    out[:, 0] = np.cos(lam) * k
    out[:, 1] = np.sin(lam) * k
    out[:, 2] = np.sin(phi)
    return out


def in_threads(count: int, longitudes: np.ndarray, latitudes: np.ndarray) -> list[np.ndarray]:
    """unit_vectors of `count` equal slices of the vertices, one thread each, all at once."""
    slices = np.array_split(np.arange(len(longitudes)), count)
    results: list = [None] * count
    start = threading.Barrier(count)

    def work(slot: int) -> None:
        first, last = slices[slot][0], slices[slot][-1] + 1
        lon, lat = longitudes[first:last], latitudes[first:last]
        start.wait()
        results[slot] = lurvo.unit_vectors(lon, lat, 0, lurvo.LATER_EAST_LIMIT)

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def compare_unit_vectors(input_path: Path, rounds: int, thread_count: int) -> None:
    polygons = lurvo.read_polygons(input_path)
    longitudes = np.concatenate([p.longitudes for p in polygons])
    latitudes = np.concatenate([p.latitudes for p in polygons])
    n = len(longitudes)

    def module() -> np.ndarray:
        return lurvo.unit_vectors(longitudes, latitudes, 0, lurvo.LATER_EAST_LIMIT)

    exact = module()
    inexact = numpy_formula(longitudes, latitudes)
    split = np.concatenate(in_threads(thread_count, longitudes, latitudes))
    if split.tobytes() != exact.tobytes():
        raise SystemExit("unit_vectors in threads gave other bits than on one")
    # Paired, alternating rounds: each of the three in turn, the first of them changing every
    # round, so that a busy machine slows all alike; the ratios are taken pair by pair.
    module_times, numpy_times, thread_times = [], [], []
    calls = [
        (module, module_times),
        (lambda: numpy_formula(longitudes, latitudes), numpy_times),
        (lambda: in_threads(thread_count, longitudes, latitudes), thread_times),
    ]
    for index in range(rounds):
        turn = index % len(calls)
        for call, times in calls[turn:] + calls[:turn]:
            times.append(timed(call))
    ratios = [m / f for m, f in zip(module_times, numpy_times)]
    differing = np.count_nonzero(exact.view(np.uint64) != inexact.view(np.uint64))
    sample = slice(0, min(n, 1_000_000))
    texts_exact = lurvo.format_coordinates(exact[sample])
    texts_numpy = lurvo.format_coordinates(inexact[sample])
    differing_texts = sum(a != b for a, b in zip(texts_exact, texts_numpy))

    one, formula = statistics.median(module_times), statistics.median(numpy_times)
    several = statistics.median(thread_times)
    print(f"\nunit vectors of the file's {n:,} vertices, {rounds} rounds each")
    print(
        f"  lurvo.unit_vectors, 1 thread   {median_and_range(module_times)}  {one / n * 1e9:.1f} ns a vertex"
    )
    print(
        f"  NumPy's formula, 1 thread      {median_and_range(numpy_times)}  {formula / n * 1e9:.1f} ns a vertex"
    )
    print(
        f"  lurvo.unit_vectors, {thread_count} threads  {median_and_range(thread_times)}  {several / n * 1e9:.1f} ns a vertex"
    )
    print(
        f"  unit_vectors / NumPy           {statistics.median(ratios):.2f}x median of pairs "
        f"({min(ratios):.2f}-{max(ratios):.2f}x)"
    )
    print(f"  1 thread / {thread_count} threads            {one / several:.2f}x")
    print(
        f"  NumPy's components that differ from the library's in their bits: {differing:,} of "
        f"{3 * n:,} ({differing / (3 * n):.2%}); in their five-decimal text: {differing_texts:,} "
        f"of the first {len(texts_exact):,}"
    )


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=Path("build"), help="the CMake build")
    parser.add_argument("--vertices", type=int, default=10_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--dir", type=Path, default=None, help="where the files go")
    args = parser.parse_args()
    program, make_shoreline = args.build / "lurvo", args.build / "make_shoreline"
    for built in (program, make_shoreline):
        if not built.is_file():
            raise SystemExit(f"{built} is not built: cmake --build {args.build}")
    print(f"lurvo {lurvo.__version__} from {Path(lurvo.__file__).parent}, NumPy {np.__version__}")
    print(f"machine: {describe_machine()}")
    print(f"{os.cpu_count()} processors; {args.vertices:,} vertices")
    with tempfile.TemporaryDirectory(dir=args.dir, prefix="lurvo-bench-") as scratch:
        work = Path(scratch)
        input_path = work / "input.b"
        subprocess.run(
            [str(make_shoreline.resolve()), str(input_path), str(args.vertices), "1"], check=True
        )
        compare_conversions(program.resolve(), input_path, work, args.rounds)
        compare_unit_vectors(input_path, args.rounds, args.threads)


if __name__ == "__main__":
    main()
