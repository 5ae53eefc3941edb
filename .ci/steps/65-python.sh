#!/usr/bin/env bash
# The Python module as docs/python.md has a user build it, each of its commands run as it
# stands: the Debian package python3-lurvo from a CMake build with the module, then the same
# build with the programs and tests that the module's tests run against; a venv made from
# Debian's /usr/bin/python3 with its site packages in a home of its own, `pip install
# --no-build-isolation .` into it (offline: setuptools drives the project's CMake build), the
# pytest suite and the documents' Python examples on the installed module; a wheel by `python3
# -m build` and its contents checked; the Debian package held to lintian (an error or a warning
# fails), installed and tested like the venv's module, and removed again; and the module's tests
# as CTest runs them in that build. pytest's status 5 (no test collected) fails the step like
# any other.
source "$(dirname "$0")/../lib.sh"

ci_install python3-dev python3-numpy python3-pybind11 python3-pytest python3-setuptools \
  python3-pip python3-venv python3-build python3-wheel python3-mypy libgtest-dev dpkg-dev lintian

build_dir=build-python-deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$build_dir" build-python dist
mkdir -p "$build_dir"
log=$build_dir/build.log

echo "-- docs/python.md's Debian package (the build configured with warnings as errors first)"
cmake -S . -B "$build_dir" -DLURVO_WERROR=ON >"$log" 2>&1 || { cat "$log"; exit 1; }
run_doc_example python-deb
deb=$(ls dist/python3-lurvo_*.deb)
echo "package: $deb"

echo "-- the programs, the read fault shim and the module's tests in the same build"
cmake -S . -B "$build_dir" -DLURVO_BUILD_TESTS=ON -DLURVO_BUILD_PYTHON=ON >>"$log" 2>&1 ||
  { cat "$log"; exit 1; }
cmake --build "$build_dir" -j "$(nproc)" >>"$log" 2>&1 || { cat "$log"; exit 1; }
programs=(
  "LURVO_EXECUTABLE=$PWD/$build_dir/lurvo"
  "LURVO_MAKE_SHORELINE=$PWD/$build_dir/make_shoreline"
  "LURVO_READ_FAULT_SHIM=$PWD/$build_dir/tests/liblurvo_read_fault_shim.so"
)
# The documents' Python examples, by the interpreter given, held to the build's program.
python_examples() {
  local python=$1
  doc_example coast.py "$work/coast.py"
  doc_example python-usage.py "$work/python-usage.py"
  env -u PYTHONPATH sh tests/doc_examples/coast_example_test.sh first-point - \
    "$PWD/$build_dir/lurvo" data "$python" "$work/coast.py"
  env -u PYTHONPATH sh tests/doc_examples/python_usage_example_test.sh "$PWD/$build_dir/lurvo" \
    data "$python" "$work/python-usage.py"
}

echo "-- docs/python.md's venv, in a home of its own, offline"
# Readable by all: a test runs the venv's Python as an unprivileged user.
home=$work/home
mkdir -p "$home"
chmod a+rx "$work" "$home"
HOME=$home PIP_NO_INDEX=1 run_doc_example python-venv
venv=$home/.venvs/lurvo
installed=$(cd / && "$venv/bin/python" -c 'import lurvo; print(lurvo.__file__)')
case $installed in
  "$venv"/*) echo "installed: $installed" ;;
  *) echo "lurvo imported from $installed, not the venv"; exit 1 ;;
esac
echo "-- pytest and the documents' examples on the installed module"
env -u PYTHONPATH "${programs[@]}" "$venv/bin/python" -B -m pytest -p no:cacheprovider -q -rs \
  --ignore=tests/python_module/test_wheel.py tests/python_module
python_examples "$venv/bin/python"

echo "-- docs/python.md's wheel"
run_doc_example python-wheel
wheel=$(ls dist/lurvo-*.whl)
echo "wheel: $wheel"
env -u PYTHONPATH LURVO_WHEEL="$PWD/$wheel" "$venv/bin/python" -B -m pytest -p no:cacheprovider \
  -q -rs tests/python_module/test_wheel.py

echo "-- the Debian package python3-lurvo"
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v 'running with root privileges' ||
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "lintian: errors or warnings in $deb"; exit 1; }
echo "lintian: no error, no warning"
if dpkg -s python3-lurvo >/dev/null 2>&1; then
  echo "a python3-lurvo package is installed already; not touching it"
  exit 1
fi
trap 'dpkg -r python3-lurvo >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
dpkg -i "$deb" >/dev/null
installed=$(cd / && env -u PYTHONPATH /usr/bin/python3 -c 'import lurvo; print(lurvo.__file__)')
[ "$installed" = /usr/lib/python3/dist-packages/lurvo/__init__.py ] ||
  { echo "Debian's python3 imports lurvo from $installed"; exit 1; }
env -u PYTHONPATH "${programs[@]}" /usr/bin/python3 -B -m pytest -p no:cacheprovider -q -rs \
  --ignore=tests/python_module/test_wheel.py tests/python_module
python_examples /usr/bin/python3
dpkg -r python3-lurvo >/dev/null
[ ! -e /usr/lib/python3/dist-packages/lurvo ] || { echo "the module is left after removal"; exit 1; }
trap 'rm -rf "$work"' EXIT

echo "-- the module's tests and the documents' Python examples by CTest in the build tree"
(cd "$build_dir" && ctest -R '^(python_module\.|docs\.example\..*\.py$)' --no-tests=error \
  --output-on-failure -j "$(nproc)")
