#!/usr/bin/env bash
# The Python module as the README has a user build it: Debian's Python packages, a venv made
# from Debian's /usr/bin/python3 with its site packages, `pip install --no-build-isolation .`
# (offline: setuptools drives the project's CMake build), and the pytest suite on the installed
# module against the programs of a build of the project; then a wheel by `python3 -m build` and
# its contents checked; the Debian package python3-lurvo, held to lintian (an error or a warning
# fails), installed and tested like the venv's module, and removed again; and the module's
# tests as CTest runs them in that build. pytest's status 5 (no test collected) fails the step
# like any other.
source "$(dirname "$0")/../lib.sh"

ci_install python3-dev python3-numpy python3-pybind11 python3-pytest python3-setuptools \
  python3-pip python3-venv python3-build python3-wheel python3-mypy libgtest-dev dpkg-dev lintian

build_dir=build-python-ci
rm -rf "$build_dir" build-python
echo "-- the programs and the build tree's module (warnings as errors)"
mkdir -p "$build_dir"
log=$build_dir/build.log
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DLURVO_BUILD_TESTS=ON \
  -DLURVO_BUILD_PYTHON=ON -DLURVO_WERROR=ON >"$log" 2>&1 || { cat "$log"; exit 1; }
cmake --build "$build_dir" -j "$(nproc)" >>"$log" 2>&1 || { cat "$log"; exit 1; }

echo "-- pip install --no-build-isolation . into a venv"
venv=$build_dir/venv
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --no-build-isolation --no-index . >"$build_dir/pip.log" 2>&1 ||
  { cat "$build_dir/pip.log"; exit 1; }
installed=$(cd / && "$OLDPWD/$venv/bin/python" -c 'import lurvo; print(lurvo.__file__)')
case $installed in
  "$PWD/$venv"/*) echo "installed: $installed" ;;
  *) echo "lurvo imported from $installed, not the venv"; exit 1 ;;
esac

programs=(
  "LURVO_EXECUTABLE=$PWD/$build_dir/lurvo"
  "LURVO_MAKE_SHORELINE=$PWD/$build_dir/make_shoreline"
  "LURVO_READ_FAULT_SHIM=$PWD/$build_dir/tests/liblurvo_read_fault_shim.so"
)
echo "-- pytest on the installed module"
env -u PYTHONPATH "${programs[@]}" "$venv/bin/python" -B -m pytest -p no:cacheprovider -q -rs \
  --ignore=tests/python_module/test_wheel.py tests/python_module

echo "-- python3 -m build --no-isolation --wheel"
/usr/bin/python3 -m build --no-isolation --wheel --outdir "$build_dir/wheel" . \
  >"$build_dir/wheel.log" 2>&1 || { cat "$build_dir/wheel.log"; exit 1; }
wheel=$(ls "$build_dir"/wheel/lurvo-*.whl)
echo "wheel: $wheel"
env -u PYTHONPATH LURVO_WHEEL="$PWD/$wheel" "$venv/bin/python" -B -m pytest -p no:cacheprovider \
  -q -rs tests/python_module/test_wheel.py

echo "-- the Debian package python3-lurvo"
deb=$(bash python/make_deb.sh "$build_dir" "$build_dir/deb")
echo "package: $deb"
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v 'running with root privileges' ||
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "lintian: errors or warnings in $deb"; exit 1; }
echo "lintian: no error, no warning"
if dpkg -s python3-lurvo >/dev/null 2>&1; then
  echo "a python3-lurvo package is installed already; not touching it"
  exit 1
fi
trap 'dpkg -r python3-lurvo >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb" >/dev/null
installed=$(cd / && env -u PYTHONPATH /usr/bin/python3 -c 'import lurvo; print(lurvo.__file__)')
[ "$installed" = /usr/lib/python3/dist-packages/lurvo/__init__.py ] ||
  { echo "Debian's python3 imports lurvo from $installed"; exit 1; }
env -u PYTHONPATH "${programs[@]}" /usr/bin/python3 -B -m pytest -p no:cacheprovider -q -rs \
  --ignore=tests/python_module/test_wheel.py tests/python_module
dpkg -r python3-lurvo >/dev/null
[ ! -e /usr/lib/python3/dist-packages/lurvo ] || { echo "the module is left after removal"; exit 1; }
trap - EXIT

echo "-- the module's tests by CTest in the build tree"
(cd "$build_dir" && ctest -R '^python_module\.' --no-tests=error --output-on-failure -j "$(nproc)")
