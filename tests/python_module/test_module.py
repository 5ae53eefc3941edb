"""The module as a package: what the extension exports, the version and the constants against
the library's header and the program, docstrings on every name, the type stubs against the
running module, and the exception family."""

import ast
import inspect
import pickle
import re
import subprocess
import sys
from pathlib import Path

import pytest


import lurvo
from lurvo import _lurvo
from conftest import SOURCE_DIR, built_program

PACKAGE = Path(lurvo.__file__).parent


def test_the_extension_exports_nothing_but_its_entry_point():
    listed = subprocess.run(
        ["nm", "-D", "--defined-only", _lurvo.__file__], capture_output=True, text=True, check=True
    ).stdout
    assert [line.split()[-1] for line in listed.splitlines()] == ["PyInit__lurvo"]


def test_the_extension_needs_no_lurvo_library():
    needed = subprocess.run(
        ["readelf", "-d", _lurvo.__file__], capture_output=True, text=True, check=True
    ).stdout
    libraries = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", needed)
    assert libraries and not [name for name in libraries if "lurvo" in name]


def test_the_version_is_the_librarys_and_the_programs():
    header = (SOURCE_DIR / "include" / "lurvo" / "version.h").read_text()
    numbers = [
        re.search(rf"LURVO_VERSION_{p} (\d+)", header).group(1) for p in ("MAJOR", "MINOR", "PATCH")
    ]
    assert lurvo.__version__ == ".".join(numbers)
    program = subprocess.run(
        [str(built_program("LURVO_EXECUTABLE")), "--version"], capture_output=True, text=True
    )
    assert program.stdout == f"lurvo {lurvo.__version__}\n"


def test_the_east_limits():
    assert (lurvo.FIRST_EAST_LIMIT, lurvo.LATER_EAST_LIMIT) == (270_000_000, 180_000_000)


def public_objects():
    return {name: getattr(lurvo, name) for name in lurvo.__all__}


def test_every_name_is_documented():
    undocumented = [
        name
        for name, value in {
            **public_objects(),
            "lurvo": lurvo,
            "_lurvo": _lurvo,
            **{
                f"_lurvo.{n}": getattr(_lurvo, n)
                for n in dir(_lurvo)
                if callable(getattr(_lurvo, n))
            },
        }.items()
        if inspect.isclass(value) or inspect.isroutine(value) or inspect.ismodule(value)
        if not (value.__doc__ or "").strip()
    ]
    methods = [
        f"{cls.__name__}.{name}"
        for cls in (_lurvo.ShorelineFile, _lurvo.DocumentWriter)
        for name in ("__init__", *[n for n in vars(cls) if not n.startswith("_")])
        if not (getattr(cls, name).__doc__ or "").strip()
    ]
    assert undocumented + methods == []


def stub_names(stub: Path) -> dict[str, ast.AST]:
    """The names a stub declares at its top level, each with its node."""
    names = {}
    for node in ast.parse(stub.read_text()).body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
        elif isinstance(node, ast.Assign):
            names.update({target.id: node for target in node.targets})
        elif isinstance(node, ast.ImportFrom) and node.module == "_errors":
            names.update({alias.asname: node for alias in node.names})
    return names


def parameters(value) -> list[str]:
    if inspect.isfunction(value):
        return [name for name in inspect.signature(value).parameters if name != "self"]
    # pybind11's: the names in the signature that heads the docstring
    return [
        name for name in re.findall(r"(\w+): ", value.__doc__.splitlines()[0]) if name != "self"
    ]


def assert_declared_as_defined(node: ast.AST, value) -> None:
    if isinstance(node, ast.FunctionDef):
        declared = [a.arg for a in node.args.args if a.arg != "self"]
        assert declared == parameters(value), node.name
    if isinstance(node, ast.ClassDef):
        for member in node.body:
            if isinstance(member, ast.FunctionDef):
                assert_declared_as_defined(member, getattr(value, member.name))


def test_the_package_is_typed_by_its_own_annotations():
    """py.typed and the annotations of the front are the package's types: no stub repeats them,
    and every public function and method of the front is annotated whole."""
    assert (PACKAGE / "py.typed").is_file()
    assert not (PACKAGE / "__init__.pyi").exists()
    checked = 0
    for name in lurvo.__all__:
        value = getattr(lurvo, name)
        if inspect.isclass(value):
            functions = [f for f in vars(value).values() if inspect.isfunction(f)]
        else:
            functions = [value] if inspect.isfunction(value) else []
        for function in functions:
            if function.__module__ not in ("lurvo", "lurvo._errors"):
                continue  # made by namedtuple, not written here
            signature = inspect.signature(function)
            for parameter in signature.parameters.values():
                if parameter.name not in ("self", "cls"):
                    assert parameter.annotation is not inspect.Parameter.empty, (
                        function.__qualname__,
                        parameter.name,
                    )
            assert signature.return_annotation is not inspect.Signature.empty, function.__qualname__
            checked += 1
    assert checked >= len(lurvo.__all__)


def test_the_extension_stub_declares_its_names_as_defined():
    names = stub_names(PACKAGE / "_lurvo.pyi")
    defined = {name for name in dir(_lurvo) if not name.startswith("__")}
    assert set(names) - {"_Fields"} == defined
    for name in defined:
        assert_declared_as_defined(names[name], getattr(_lurvo, name))


def test_the_stubs_agree_with_the_running_module(tmp_path):
    pytest.importorskip("mypy.stubtest", reason="mypy (Debian: python3-mypy) checks the stubs")
    allowlist = Path(__file__).with_name("stubtest_allowlist.txt")
    completed = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "--allowlist", str(allowlist), "lurvo"],
        cwd=tmp_path,  # where mypy leaves its cache
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert completed.returncode == 0, completed.stdout + completed.stderr


def test_the_exceptions_and_the_warning_belong_to_the_module():
    for cls in (lurvo.Error, lurvo.ShorelineReadError, lurvo.TrailingBytesWarning):
        assert cls.__module__ == "lurvo"
        assert repr(cls) == f"<class 'lurvo.{cls.__name__}'>"
    error = lurvo.Error("Input file a.b is the output file a.b.", "a.b")
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), str(copy), copy.path) == (lurvo.Error, str(error), "a.b")


def test_the_exception_family():
    assert issubclass(lurvo.Error, Exception)
    assert issubclass(lurvo.ShorelineReadError, lurvo.Error)
    assert not issubclass(lurvo.ShorelineReadError, OSError)
    error = lurvo.ShorelineReadError("Error reading file a.b for polygon 3, point 4.", 3, 4, "a.b")
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), str(copy), copy.polygon_id, copy.point_index, copy.path) == (
        lurvo.ShorelineReadError,
        str(error),
        3,
        4,
        "a.b",
    )
