#!/usr/bin/env bash
# The Debian package python3-lurvo, from a CMake build with the module (LURVO_BUILD_PYTHON=ON,
# built for Debian's /usr/bin/python3): the package python/lurvo/ and the built extension in
# /usr/lib/python3/dist-packages/lurvo/, the copyright and the changelog in
# /usr/share/doc/python3-lurvo/. Its dependencies: the Python version the extension was built
# for, NumPy, and the C and C++ runtimes as dpkg-shlibdeps finds them. Needs dpkg-dev.
#
#   python/make_deb.sh BUILD_DIR OUT_DIR      # writes OUT_DIR/python3-lurvo_VERSION_ARCH.deb
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "$1" && pwd)
mkdir -p "$2"
out_dir=$(cd "$2" && pwd)

# What it needs, said before anything fails for want of it (after `make sample` the build has
# the package's front but no extension, whose import would end in a traceback).
python=$(sed -n 's/^LURVO_PYTHON_EXECUTABLE:FILEPATH=//p' "$build_dir/CMakeCache.txt" 2>/dev/null) ||
  true
built=$(find "$build_dir/python/lurvo" -maxdepth 1 -name '_lurvo*.so' 2>/dev/null | head -n 1) || true
missing=
if [ -z "$python" ] || [ -z "$built" ]; then
  missing="$1 has no built Python module (python/lurvo/_lurvo*.so)"
elif ! command -v dpkg-shlibdeps >/dev/null || ! command -v dpkg-deb >/dev/null; then
  missing="dpkg-shlibdeps and dpkg-deb are missing (Debian: apt-get install dpkg-dev)"
fi
if [ -n "$missing" ]; then
  cat >&2 <<NEEDS
python/make_deb.sh: $missing.
It needs a CMake build with the module, for Debian's /usr/bin/python3 (python3-dev,
python3-pybind11, python3-numpy), and dpkg-dev:
  cmake -S . -B $1 -DLURVO_BUILD_PYTHON=ON && cmake --build $1 --target lurvo_python_module
  bash python/make_deb.sh $1 OUT_DIR
NEEDS
  exit 1
fi

read -r version python_version extension_suffix < <("$python" -c '
import sys, sysconfig
sys.path.insert(0, sys.argv[1])
import lurvo
print(lurvo.__version__, "%d.%d" % sys.version_info[:2], sysconfig.get_config_var("EXT_SUFFIX"))
' "$build_dir/python")
extension=$build_dir/python/lurvo/_lurvo$extension_suffix
architecture=$(dpkg --print-architecture)
next_python=$("$python" -c 'import sys; print("%d.%d" % (sys.version_info[0], sys.version_info[1] + 1))')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/python3-lurvo
package_dir=$root/usr/lib/python3/dist-packages/lurvo
doc_dir=$root/usr/share/doc/python3-lurvo
install -d "$package_dir" "$doc_dir" "$root/DEBIAN"
install -m 644 "$source_dir"/python/lurvo/*.py "$source_dir"/python/lurvo/*.pyi \
  "$source_dir/python/lurvo/py.typed" "$package_dir/"
install -m 644 "$extension" "$package_dir/"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$package_dir/$(basename "$extension")"
install -m 644 "$source_dir/python/debian/copyright" "$doc_dir/"
gzip -9 -n -c "$source_dir/python/debian/changelog" >"$doc_dir/changelog.gz"
chmod 644 "$doc_dir/changelog.gz"

# dpkg-shlibdeps reads the package's name from a debian/control of a source package.
mkdir -p "$work/source/debian"
printf 'Source: lurvo\n\nPackage: python3-lurvo\nArchitecture: any\n' >"$work/source/debian/control"
shlibs=$(cd "$work/source" && dpkg-shlibdeps -O "$package_dir/$(basename "$extension")" |
  sed -n 's/^shlibs:Depends=//p')

cat >"$root/DEBIAN/control" <<CONTROL
Package: python3-lurvo
Version: $version
Architecture: $architecture
Maintainer: The lurvo developers <maintainers@lurvo.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: python3 (>= $python_version~), python3 (<< $next_python), python3-numpy, $shlibs
Section: python
Priority: optional
Description: shoreline files to unit-sphere documents, exact to the byte (Python)
 The Python module lurvo: the lurvo library's reader of shoreline files
 (binary polygons, big-endian longitudes and latitudes in millionths of a
 degree), its unit vectors, its five-decimal number format, its document
 writer and its whole conversion, bit for bit and byte for byte what the
 lurvo program computes and writes, with NumPy arrays.
CONTROL
(cd "$root" && find usr -type f -printf '%P\n' | sort | sed 's|^|usr/|' | xargs md5sum) \
  >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
deb=$out_dir/python3-lurvo_${version}_$architecture.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
