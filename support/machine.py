#!/usr/bin/env python3
"""The machine a figure is measured on, in one line, as docs/speed.md names its machines: the
processor's name, family, clock and widest vector extension (from /proc/cpuinfo), its logical
cores, the memory, the load when it was asked, the compiler and the kernel. The benchmarks print
it first (bench/run_benchmarks.py, bench/python_benchmark.py).

    support/machine.py [--compiler g++]
    AMD EPYC (family 26, 2600 MHz, AVX-512, AVX2, FMA), 15 logical cores, 62.8 GiB, load 1.52;
    g++ 12.2.0; Linux 6.1.0

Python 3, standard library only; on a system without /proc/cpuinfo it says what it cannot tell.
"""

import argparse
import os
import platform
import subprocess
import sys


def cpuinfo_fields(text):
    """The fields of the first processor in /proc/cpuinfo's text, as {name: value}."""
    fields = {}
    for line in text.splitlines():
        if not line.strip():
            if fields:
                break
            continue
        name, _, value = line.partition(":")
        fields.setdefault(name.strip(), value.strip())
    return fields


def processor(text):
    """The processor as the speed tables name it, from /proc/cpuinfo's text."""
    fields = cpuinfo_fields(text)
    flags = set(fields.get("flags", "").split())
    extensions = [
        name
        for flag, name in (("avx512f", "AVX-512"), ("avx2", "AVX2"), ("fma", "FMA"))
        if flag in flags
    ]
    details = []
    if "cpu family" in fields:
        details.append(f"family {fields['cpu family']}")
    if "cpu MHz" in fields:
        details.append(f"{float(fields['cpu MHz']):.0f} MHz")
    details += extensions or ["no AVX2"]
    name = fields.get("model name", "an unknown processor")
    return f"{name} ({', '.join(details)})"


def memory():
    try:
        with open("/proc/meminfo", encoding="ascii") as handle:
            for line in handle:
                if line.startswith("MemTotal:"):
                    return f"{int(line.split()[1]) / 2**20:.1f} GiB"
    except OSError:
        pass
    return "memory unknown"


def compiler(command):
    try:
        first = subprocess.run(
            [command, "--version"], capture_output=True, text=True, timeout=30, check=True
        ).stdout.splitlines()[0]
    except (OSError, subprocess.SubprocessError, IndexError):
        return f"{command}: not found"
    # "g++ (Debian 12.2.0-14) 12.2.0" names its version last.
    return f"{command} {first.split()[-1]}"


def describe(compiler_command="g++"):
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as handle:
            cpu = processor(handle.read())
    except OSError:
        cpu = "the processor unknown (no /proc/cpuinfo)"
    load = f"load {os.getloadavg()[0]:.2f}" if hasattr(os, "getloadavg") else "load unknown"
    return (
        f"{cpu}, {os.cpu_count()} logical cores, {memory()}, {load}; "
        f"{compiler(compiler_command)}; {platform.system()} {platform.release()}"
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--compiler", default="g++", help="the compiler to name (default g++)")
    print(describe(parser.parse_args().compiler))
    return 0


if __name__ == "__main__":
    sys.exit(main())
