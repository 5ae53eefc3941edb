#!/usr/bin/env python3
"""Checks that a shared library exports the lurvo interface and nothing else.

    check_exported_symbols.py NM LIBRARY C_HEADER

Lists the library's defined dynamic symbols (`NM -D --defined-only -C`) and fails when one of
them is neither in namespace lurvo:: nor a function that the C interface's header C_HEADER
(include/lurvo/lurvo_c.h) declares, when a function it declares is not exported, or when no
lurvo:: name is. Allowed beside them is only what an ELF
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
from pathlib import Path

LINKER_DEFINED = {"__bss_start", "_edata", "_end"}
SYMBOL = re.compile(r"^[0-9a-fA-F]*\s+(\S)\s+(.+)$")
C_FUNCTION = re.compile(r"\bLURVO_C_API\b[^;(]*?\b(lurvo_\w+)\s*\(")


def c_interface_functions(header: Path) -> set[str]:
    """The functions the C interface's header declares for export (LURVO_C_API)."""
    return set(C_FUNCTION.findall(header.read_text()))


def stray_exports(listing: str, c_functions: set[str]) -> tuple[list[str], list[str]]:
    """The interface's names and the stray ones, from the lines that nm printed."""
    interface, stray = [], []
    for line in listing.splitlines():
        match = SYMBOL.match(line)
        if not match:
            continue
        kind, name = match.groups()
        if name.startswith("lurvo::") or (name in c_functions and kind == "T"):
            interface.append(name)
        elif name in LINKER_DEFINED or kind == "A":
            continue
        else:
            stray.append(f"{kind} {name}")
    return interface, stray


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    nm, library, header = sys.argv[1:]
    c_functions = c_interface_functions(Path(header))
    listing = subprocess.run(
        [nm, "-D", "--defined-only", "-C", library], check=True, capture_output=True, text=True
    ).stdout
    interface, stray = stray_exports(listing, c_functions)
    for name in stray:
        print(f"exported outside namespace lurvo and the C interface: {name}")
    missing = sorted(c_functions - set(interface))
    for name in missing:
        print(f"the C interface's {name} is not exported")
    cxx_names = [name for name in interface if name.startswith("lurvo::")]
    if not cxx_names:
        print(f"{library} exports no name of namespace lurvo")
    if stray or missing or not cxx_names or not c_functions:
        return 1
    print(
        f"{library}: {len(cxx_names)} names of namespace lurvo and the C interface's "
        f"{len(c_functions)} functions exported, nothing else"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
