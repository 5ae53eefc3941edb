"""lurvo.convert or lurvo.iter_polygons on one input, in a process of its own: a test starts
this as it starts the program, under the same environment (a preloaded read fault, which counts
the bytes of the whole process), limits or user, and reads what came of the call from the JSON
printed on standard output.

    module_child.py convert INPUT OUTPUT [ADDRESS_SPACE_MARGIN]
    module_child.py iter_polygons INPUT

With a margin, the conversion runs with the address space limited to that many bytes beyond
what the process has mapped by then."""

import json
import os
import resource
import sys

import lurvo


def mapped_bytes() -> int:
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmSize in /proc/self/status")


def failure(error: BaseException) -> dict:
    described = {"raised": type(error).__name__, "text": str(error)}
    for name in ("errno", "strerror", "filename", "polygon_id", "point_index", "path"):
        value = getattr(error, name, None)
        described[name] = os.fsdecode(value) if isinstance(value, bytes) else value
    described["notes"] = getattr(error, "__notes__", None)
    return described


def convert(input_path: str, output_path: str, margin: int) -> dict:
    limits = resource.getrlimit(resource.RLIMIT_AS)
    try:
        if margin:
            resource.setrlimit(resource.RLIMIT_AS, (mapped_bytes() + margin, limits[1]))
        result = lurvo.convert(input_path, output_path)
    except BaseException as error:
        resource.setrlimit(resource.RLIMIT_AS, limits)
        return failure(error)
    resource.setrlimit(resource.RLIMIT_AS, limits)
    return {"raised": None, "trailing_bytes": result.trailing_bytes}


def iterate(input_path: str) -> dict:
    yielded = 0
    try:
        for _ in lurvo.iter_polygons(input_path):
            yielded += 1
    except BaseException as error:
        return {**failure(error), "yielded": yielded}
    return {"raised": None, "yielded": yielded}


def main() -> None:
    if sys.argv[1] == "convert":
        margin = int(sys.argv[4]) if len(sys.argv) > 4 else 0
        json.dump(convert(sys.argv[2], sys.argv[3], margin), sys.stdout)
    else:
        json.dump(iterate(sys.argv[2]), sys.stdout)


if __name__ == "__main__":
    main()
