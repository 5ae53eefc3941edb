#!/usr/bin/env python3
"""Checks that a shared library exports the lurvo interface and nothing else.

    check_exported_symbols.py NM LIBRARY

Lists the library's defined dynamic symbols (`NM -D --defined-only -C`) and fails when one of
them is not in namespace lurvo::, or when none is. Allowed beside them is only what an ELF
linker may export of its own: the section boundaries __bss_start, _edata and _end (which gold
exports from every shared library it links without a version script) and the absolute symbols
that name the nodes of a version script. Found on this toolchain, with cmake/lurvo.map: none of
either; without the map, GNU ld, gold and lld all export a static local of the C++ library's
integer formatting (std::__detail::__to_chars_10_impl<unsigned int>::__digits), which a
program could then bind to the library's copy. Exit status 0 when the exports are clean, 1
otherwise, each stray name printed.
"""

import re
import subprocess
import sys

LINKER_DEFINED = {"__bss_start", "_edata", "_end"}
SYMBOL = re.compile(r"^[0-9a-fA-F]*\s+(\S)\s+(.+)$")


def stray_exports(listing: str) -> tuple[list[str], list[str]]:
    """The interface's names and the stray ones, from the lines that nm printed."""
    interface, stray = [], []
    for line in listing.splitlines():
        match = SYMBOL.match(line)
        if not match:
            continue
        kind, name = match.groups()
        if name.startswith("lurvo::"):
            interface.append(name)
        elif name in LINKER_DEFINED or kind == "A":
            continue
        else:
            stray.append(f"{kind} {name}")
    return interface, stray


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    nm, library = sys.argv[1:]
    listing = subprocess.run(
        [nm, "-D", "--defined-only", "-C", library], check=True, capture_output=True, text=True
    ).stdout
    interface, stray = stray_exports(listing)
    for name in stray:
        print(f"exported outside namespace lurvo: {name}")
    if not interface:
        print(f"{library} exports no name of namespace lurvo")
    if stray or not interface:
        return 1
    print(f"{library}: {len(interface)} names exported, every one in namespace lurvo")
    return 0


if __name__ == "__main__":
    sys.exit(main())
