#!/usr/bin/env python3
"""Holds the includes of the tree to the order of its rooms, read as a graph.

The library's rooms are the folders of src/, from the ground up in ROOMS; every public header of
include/ belongs to the room whose sources define what it declares (PUBLIC_HEADERS). A room may
include its own files, the rooms below it and their public headers, never a room above it, nor
anything outside the library. A public header includes only public headers, since an installed
header finds nothing else. Above the library stand its faces (FACES): each includes only public
headers, its own files and the seams that SEAMS names for it. Between rooms and between
components there is no cycle. A component is a header with the source files of the same stem
beside it, and a public header is one with the source file of its stem in the room that
implements it (lurvo/unit_vector.h with src/geometry/unit_vector.cpp), so that a file the
source includes cannot include the header back. A folder of src/ that is not in ROOMS, and a
public header that is not in PUBLIC_HEADERS, are faults too, so that each is placed in the
order before it is used.

Every "..." and <...> include of the C and C++ files of src/, include/ and the faces is read
(comments are not) and resolved as the build resolves it: a "..." include beside its file first,
then, like a <...> include, in SEARCH_PATH. One that names no file of the tree is a standard or
system header, which is no room; a "..." include of that kind is a fault, since the tree spells
the headers of others as <...>. tests/ and support/ are not held: their tests and checks reach
into every room by design. What they hold is held from the including side (a room or face that
includes a file of theirs is a fault, unless SEAMS names it).

Exit status 0 when every include keeps the order, with a summary line; else 1, with one line a
fault.

    support/check_rooms.py             # the tree this script lies in
    support/check_rooms.py --root DIR  # another tree
    support/check_rooms.py --src DIR   # the tree whose src/ is DIR (the rest beside it)
    support/check_rooms.py --graph     # also the rooms' include graph and their lines
"""

from __future__ import annotations

import argparse
import os
import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

# From the ground up: what a room may include is every room before it in this list.
ROOMS = [
    "compiler",  # the compiler's and the arithmetic's rules: inlining, mul_add, bit_cast
    "cpu",  # the vector builds per instruction set and the choice among them
    "os",  # files, processes, diagnostics, Windows names
    "shoreline",  # the shoreline file's reader
    "geometry",  # the unit vectors and the sine and cosine
    "coordinate_format",  # the number format, its exact and fast paths
    "block_path",  # records to the codes of their point lines, with its certainty
    "document_writer",  # the document, its point lines spelled from codes
    "conversion",  # the whole conversion, the message catalogue, the library's version
    "c_interface",  # the C interface over the public headers and the catalogue
    "app",  # the program alone
]

# The faces above the library, clients of its public headers: they include no room of src/ and
# no other face (so their order is only the order in which they are shown).
FACES = [
    "python",  # the Python extension
    "fuzz",  # the fuzz targets
    "bench",  # the benchmarks
    "tools",  # the users' tools
]

# Each public header (its path under include/) and the room that implements it. A header that is
# included by the rooms of the library sits in the room whose sources define what it declares,
# so that a room below that one cannot include it.
PUBLIC_HEADERS = {
    # The export mark and the check of the language mode, which every public header includes
    # first: the ground floor, with the compiler's other rules.
    "lurvo/export.h": "compiler",
    "lurvo/shoreline_records.h": "shoreline",  # the file's records and their decoders, inline
    "lurvo/shoreline_reader.h": "shoreline",
    "lurvo/unit_vector.h": "geometry",
    "lurvo/coordinate_format.h": "coordinate_format",
    "lurvo/document_writer.h": "document_writer",
    "lurvo/outcome.h": "conversion",  # Outcome and ReadingEnd: how a reading or a conversion ends
    "lurvo/polygon_cursor.h": "conversion",  # the east-limit rule is the conversion's
    "lurvo/conversion.h": "conversion",
    "lurvo/document_part.h": "conversion",  # a document in parts, in conversion/document_part.cpp
    "lurvo/version.h": "conversion",  # library_version(), in conversion/library_version.cpp
    # The umbrella of the C++ interface defines nothing: it sits with the highest of the headers
    # it gathers, so that it cannot gather the C interface or anything above it unseen.
    "lurvo/lurvo.h": "conversion",
    "lurvo/lurvo_c.h": "c_interface",
}

# What a face may include beyond the public headers and its own files (paths from the tree's
# root), each with the reason it is a seam and not a private header. A face that needs more of
# the library than its public interface names it here, so that every reach into src/ is seen.
SEAMS = {
    "fuzz": {
        "tests/support/format_reference.h": "the reference number format, test code shared "
        "with the differential test, against which the fuzzer holds the library",
        "src/coordinate_format/coordinate_format_paths.h": "the number format's exact and fast "
        "paths, which fuzz_coordinate holds against each other and against the reference",
        "src/conversion/polygon_loop.h": "the conversion's polygon loop on a cursor and a "
        "writer of fuzz_shoreline's own, so that the document of a cut input, which the "
        "conversion abandons, can still be checked to the last point that arrived",
    },
    "bench": {
        "src/cpu/cpu_dispatch.h": "the instruction sets of the vector builds, their names and "
        "whether this processor runs each: how a benchmark picks and names the builds it times",
        "src/geometry/unit_vector.h": "the builds of to_unit_vectors' vertex loops, each of "
        "which unit_vectors_timing times",
        "src/geometry/angles.h": "the one spelling of a vertex's angles, with which "
        "unit_vectors_timing's reference (the C library's sine and cosine) forms the same ones",
        "src/block_path/block_path.h": "the builds of the block path and its stages (the "
        "kernels and their block), which block_path_timing and in_memory_benchmark time",
        "src/document_writer/writer_access.h": "write_point_codes, the block path's point lines "
        "into a writer: the last stage that block_path_timing and in_memory_benchmark time",
        "src/conversion/polygon_loop.h": "the conversion's polygon loop through a given build of "
        "the block path, the whole conversion that conversion_timing times build by build",
    },
}

# Where an include is looked for after its own folder ("..." only), in this order: the folders
# the build puts on the include path (the tests' support among them, which the fuzz targets
# use), so that a room or face that reaches one of them is seen.
SEARCH_PATH = ("include", "src", "tests/support")

SUFFIXES = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".ipp"}
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx")  # what implements a header of the same stem
DIRECTIVE = re.compile(r'#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)')
RAW_PREFIX = re.compile(r"(?:u8|u|U|L)?R\Z")
MAX_CYCLES = 50  # of each graph: beyond that the fault lines would bury the rest


@dataclass(frozen=True)
class Include:
    line: int
    name: str
    quoted: bool

    def spelled(self) -> str:
        return f'"{self.name}"' if self.quoted else f"<{self.name}>"


def includes(text: str) -> list[Include]:
    """Every #include of a C or C++ text, with its line. Comments are stepped over, and so are
    string and character literals (a // or /* in one starts no comment), so that an include in
    a comment or a raw string is not read; a # counts only first on its line."""
    found = []
    i, n, line, first = 0, len(text), 1, True
    while i < n:
        c = text[i]
        if c == "\n":
            line, first, i = line + 1, True, i + 1
        elif c in " \t\r\f\v":
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end  # a comment is a blank: a # after it may still come first
        elif c == "#" and first:
            end = text.find("\n", i)
            end = n if end < 0 else end
            match = DIRECTIVE.match(text, i, end)
            if match:
                quoted = match.group(1) is not None
                found.append(Include(line, match.group(1) if quoted else match.group(2), quoted))
            i, first = end, False
        elif c == '"' or (c == "'" and not digit_separator(text, i)):
            end = end_of_literal(text, i)
            line += text.count("\n", i, end)
            i, first = end, False
        else:
            i, first = i + 1, False
    return found


def digit_separator(text: str, at: int) -> bool:
    """Whether the quote at `at` separates the digits of a number (1'000), which it does when
    the token it stands in begins as a number does."""
    start = at
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "_.'"):
        start -= 1
    return start < at and (text[start].isdigit() or text[start] == ".")


def end_of_literal(text: str, at: int) -> int:
    """Just past the string or character literal opening at `at` (a raw string R"d(...)d" too);
    an unterminated one ends at its line's end."""
    quote = text[at]
    prefix = RAW_PREFIX.search(text, max(0, at - 3), at)
    if quote == '"' and prefix:
        before = prefix.start() - 1
        if before < 0 or not (text[before].isalnum() or text[before] == "_"):
            opening = text.find("(", at)
            if opening >= 0:
                closing = ")" + text[at + 1 : opening] + '"'
                end = text.find(closing, opening)
                return len(text) if end < 0 else end + len(closing)
    i = at + 1
    while i < len(text) and text[i] not in (quote, "\n"):
        i += 2 if text[i] == "\\" else 1
    return min(i + 1, len(text)) if i < len(text) and text[i] == quote else i


@dataclass
class File:
    """A C or C++ file of the tree that the check reads."""

    path: Path  # from the tree's root
    place: str  # its room or face
    public: bool  # a public header (include/)
    lines: int
    includes: list = field(default_factory=list)  # (Include, the file it names or None)


class Tree:
    def __init__(self, root: Path, src: Path):
        self.root = root.resolve()
        self.src = src.resolve()
        self.include = self.root / "include"
        self.search = [self.src if d == "src" else self.root / d for d in SEARCH_PATH]
        self.rank = {room: at for at, room in enumerate(ROOMS)}
        self.placement_faults: list[str] = []
        self.files: dict[Path, File] = {}
        self._read()

    def relative(self, path: Path) -> str:
        return path.relative_to(self.root).as_posix()

    def _sources(self, folder: Path):
        if not folder.is_dir():
            return
        for path in sorted(folder.rglob("*")):
            hidden = any(part.startswith(".") for part in path.relative_to(folder).parts)
            if path.suffix in SUFFIXES and path.is_file() and not hidden:
                yield path

    def _read(self) -> None:
        places: list[tuple[Path, str, bool]] = []
        if self.src.is_dir():
            for folder in sorted(p for p in self.src.iterdir() if p.is_dir()):
                if folder.name not in self.rank:
                    self.placement_faults.append(
                        f"{self.relative(folder)}/ is no room of the order (support/check_rooms.py)"
                    )
        for path in self._sources(self.src):
            parts = path.relative_to(self.src).parts
            if len(parts) == 1:
                self.placement_faults.append(f"{self.relative(path)} lies in no room of src/")
            elif parts[0] in self.rank:
                places.append((path, parts[0], False))
        for path in self._sources(self.include):
            header = path.relative_to(self.include).as_posix()
            if header in PUBLIC_HEADERS:
                places.append((path, PUBLIC_HEADERS[header], True))
            else:
                self.placement_faults.append(
                    f"{self.relative(path)} is a public header placed in no room "
                    "(PUBLIC_HEADERS in support/check_rooms.py)"
                )
        for face in FACES:
            places.extend((path, face, False) for path in self._sources(self.root / face))
        texts = {path: path.read_text(encoding="utf-8", errors="replace") for path, _, _ in places}
        for path, place, public in places:
            lines = texts[path].count("\n")
            self.files[path] = File(Path(self.relative(path)), place, public, lines)
        for path, file in self.files.items():
            file.includes = [(i, self.resolve(path, i)) for i in includes(texts[path])]

    def resolve(self, including: Path, include: Include) -> Path | None:
        """The file of the tree that the include names, or None for a header outside it."""
        folders = ([including.parent] if include.quoted else []) + self.search
        for folder in folders:
            path = Path(os.path.normpath(folder / include.name))
            if path.is_file() and path.is_relative_to(self.root):
                return path
        return None

    def place_of(self, path: Path) -> str:
        """The room or face of a file of the tree, or the folder of one outside both."""
        if path in self.files:
            return self.files[path].place
        return self.relative(path.parent) + "/"

    def is_private(self, path: Path) -> bool:
        return path.is_relative_to(self.src)

    def component(self, path: Path) -> str:
        """A header and the source files of the same stem beside it are one component; a public
        header joins the component of the source file of its stem in its room, if there is one."""
        file = self.files.get(path)
        if file is not None and file.public:
            implementation = self.src / file.place / path.stem
            if any(implementation.with_suffix(s).is_file() for s in SOURCE_SUFFIXES):
                return self.relative(implementation)
        return self.relative(path.with_suffix(""))


def include_faults(tree: Tree) -> list[str]:
    """Every include that breaks the order, of the rooms and of the faces, file by file."""
    found = []
    for path in sorted(tree.files, key=lambda p: tree.files[p].path.as_posix()):
        file = tree.files[path]
        for include, target in file.includes:
            at = f"{file.path.as_posix()}:{include.line}: "
            if target is None:
                if include.quoted:
                    found.append(
                        f"{at}{include.spelled()} names no file of the tree "
                        "(a header from outside it is included as <...>)"
                    )
                continue
            if file.place in tree.rank:
                fault = room_fault(tree, file, include, target)
            else:
                fault = face_fault(tree, file, include, target)
            if fault:
                found.append(at + fault)
    return found


def room_fault(tree: Tree, file: File, include: Include, target: Path) -> str | None:
    room = file.place
    if target in tree.files and tree.files[target].place in tree.rank:
        if file.public and tree.is_private(target):
            return (
                f"the public header includes {include.spelled()}, private to the room "
                f"{tree.files[target].place}/ (an installed header finds only include/)"
            )
        above = tree.files[target].place
        if tree.rank[above] > tree.rank[room]:
            return f"the room {room}/ includes {include.spelled()} of {above}/, a room above it"
        return None
    if tree.is_private(target) or target.is_relative_to(tree.include):
        return None  # a folder or a header placed in no room: a fault of its own already
    return (
        f"the room {room}/ includes {include.spelled()} ({tree.relative(target)}), "
        "which is no part of the library"
    )


def face_fault(tree: Tree, file: File, include: Include, target: Path) -> str | None:
    face = file.place
    relative = tree.relative(target)
    if target.is_relative_to(tree.include) or target.is_relative_to(tree.root / face):
        return None
    if relative in SEAMS.get(face, {}):
        return None
    spelled, seam = include.spelled(), f"no seam of {face}/"
    if target in tree.files and tree.files[target].place in tree.rank:
        return f"the face {face}/ includes {spelled}, private to {tree.files[target].place}/ and {seam}"
    return f"the face {face}/ includes {spelled} ({relative}), no public header and {seam}"


def edges(tree: Tree, node) -> dict[str, dict[str, tuple[int, str]]]:
    """The graph of the includes between the nodes that `node` gives each file: for each
    including node, each node it includes, with the number of include lines and the first of
    them (file:line)."""
    graph: dict[str, dict[str, tuple[int, str]]] = {}
    for path in sorted(tree.files, key=lambda p: tree.files[p].path.as_posix()):
        file = tree.files[path]
        source = node(path)
        for include, target in file.includes:
            if target is None:
                continue
            target_node = node(target)
            if target_node == source:
                continue
            count, first = graph.setdefault(source, {}).get(target_node, (0, ""))
            witness = first or f"{file.path.as_posix()}:{include.line}"
            graph[source][target_node] = (count + 1, witness)
    return graph


def cycles(graph: dict[str, dict[str, tuple[int, str]]], key) -> list[list[str]]:
    """The elementary cycles of the graph, each once, begun at its least node by `key`; at most
    MAX_CYCLES + 1 of them (the last only tells that there are more)."""
    found: list[list[str]] = []
    for start in sorted(graph, key=key):
        path = [start]

        def walk(node: str) -> bool:
            for after in sorted(graph.get(node, {}), key=key):
                if after == start:
                    found.append(path + [start])
                    if len(found) > MAX_CYCLES:
                        return False
                elif key(after) > key(start) and after not in path:
                    path.append(after)
                    if not walk(after):
                        return False
                    path.pop()
            return True

        if not walk(start):
            break
    return found


def cycle_faults(graph, kind: str, key, name) -> list[str]:
    found = []
    for cycle in cycles(graph, key):
        if len(found) == MAX_CYCLES:
            found.append(f"more cycles of {kind} than the {MAX_CYCLES} above")
            break
        steps = ", ".join(graph[a][b][1] for a, b in zip(cycle, cycle[1:]))
        found.append(f"a cycle of {kind}: {' -> '.join(map(name, cycle))} ({steps})")
    return found


def faults(tree: Tree) -> list[str]:
    """Every fault of the tree: placement, includes, cycles of rooms, cycles of components."""
    found = list(tree.placement_faults)
    found += include_faults(tree)
    found += cycle_faults(edges(tree, tree.place_of), "rooms", place_key, lambda p: f"{p}/")
    found += cycle_faults(edges(tree, tree.component), "components", str, str)
    return found


def place_key(place: str) -> tuple[int, str]:
    """Rooms from the ground up, then the faces, then the folders outside both."""
    order = ROOMS + FACES
    return (order.index(place) if place in order else len(order), place)


def graph_lines(tree: Tree) -> list[str]:
    """The rooms' and faces' include graph with the number of include lines of each arrow, and
    the lines of each room and face."""
    graph = edges(tree, tree.place_of)
    order = ROOMS + FACES
    out = ["the include graph, from the ground up (room -> the rooms it includes: include lines):"]
    for place in order:
        targets = graph.get(place, {})
        arrows = ", ".join(
            f"{target.rstrip('/')}/ {targets[target][0]}"
            for target in sorted(targets, key=place_key)
        )
        out.append(f"  {place}/ -> {arrows or 'nothing of the tree'}")
    out.append("the lines of each room (its files in src/ + its public headers) and face:")
    for place in order:
        own = [f for f in tree.files.values() if f.place == place and not f.public]
        public = [f for f in tree.files.values() if f.place == place and f.public]
        total = sum(f.lines for f in own + public)
        parts = f"{sum(f.lines for f in own)} in {len(own)} file{'s' if len(own) != 1 else ''}"
        if public:
            names = " ".join(f.path.name for f in sorted(public, key=lambda f: f.path))
            parts += f" + {sum(f.lines for f in public)} in {names}"
        out.append(f"  {place + '/':<19}{total:>6}  ({parts})")
    return out


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    places = parser.add_mutually_exclusive_group()
    places.add_argument("--root", type=Path, default=Path(__file__).resolve().parents[1])
    places.add_argument("--src", type=Path, help="the src/ of the tree (its root: the parent)")
    parser.add_argument("--graph", action="store_true", help="print the include graph first")
    arguments = parser.parse_args()
    if arguments.src is not None:
        tree = Tree(arguments.src.resolve().parent, arguments.src)
    else:
        tree = Tree(arguments.root, arguments.root / "src")
    if arguments.graph:
        print("\n".join(graph_lines(tree)))
    found = faults(tree)
    for fault in found:
        print(fault)
    if not found:
        count = sum(len(f.includes) for f in tree.files.values())
        print(
            f"{len(ROOMS)} rooms and {len(FACES)} faces of {tree.root}: {len(tree.files)} files "
            f"and their {count} includes keep the order, no cycle of rooms or of components"
        )
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
