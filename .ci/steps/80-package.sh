#!/usr/bin/env bash
# The packages as a user gets them: builds the four .deb packages (lurvo, liblurvo2,
# liblurvo-dev, from a shared build with the prefix /usr, and python3-lurvo) and the .tar.gz by
# the README's `make package`; the .tar.gz's program must run where it is unpacked; holds each
# .deb to Debian's checks (lintian: any error or warning fails) and to what its files, its
# lurvo.pc and its control fields must be, installs them, runs the installed lurvo on the
# installed samples and compares each document with the build tree's byte for byte, checks
# that the installed manual page renders without a warning, runs the README's use of the
# program and its C++, C and Python examples on the installed packages, builds the documents'
# C++ and C examples (their CMake projects and link lines), the consumer project
# (tests/consumer) and the C interface's client (tests/c_interface) against the installed
# liblurvo-dev with find_package and pkg-config, runs the ctypes example over the installed
# liblurvo2, and removes the packages again.
source "$(dirname "$0")/../lib.sh"

ci_install dpkg-dev groff-base man-db gzip lintian pkg-config python3-numpy

build_dir=build-package
CMAKE_FLAGS="-DLURVO_WERROR=ON" run_doc_example packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
program_deb=$build_dir/lurvo_${version}_$arch.deb
runtime_deb=$build_dir/liblurvo2_${version}_$arch.deb
dev_deb=$build_dir/liblurvo-dev_${version}_$arch.deb
python_deb=$build_dir/python3-lurvo_${version}_$arch.deb
debs=("$program_deb" "$runtime_deb" "$dev_deb" "$python_deb")
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "make package made no $deb"; exit 1; }
done
tgz=$(ls "$build_dir"/lurvo-*.tar.gz)
echo "packages: ${debs[*]} $tgz"

# Each package's files, and the .tar.gz holds them all.
samples=(land-110m.b land-50m.b synthetic_islands.b)
program_entries=(bin/lurvo share/man/man1/lurvo.1.gz share/doc/lurvo/copyright
  share/doc/lurvo/changelog.gz share/doc/lurvo/README.md share/doc/lurvo/docs/library.md
  share/doc/lurvo/docs/land-110m-atlantic.svg "${samples[@]/#/share/doc/lurvo/examples/}")
runtime_entries=("lib/$multiarch/liblurvo.so.2.0.0" "lib/$multiarch/liblurvo.so.2"
  share/doc/liblurvo2/copyright share/doc/liblurvo2/changelog.gz)
dev_entries=(include/lurvo/lurvo.h include/lurvo/conversion.h include/lurvo/lurvo_c.h
  "lib/$multiarch/liblurvo.so"
  "lib/$multiarch/liblurvo.a" "lib/$multiarch/pkgconfig/lurvo.pc"
  "lib/$multiarch/cmake/lurvo/lurvoConfig.cmake"
  "lib/$multiarch/cmake/lurvo/lurvoConfigVersion.cmake"
  "lib/$multiarch/cmake/lurvo/lurvoTargets.cmake"
  share/doc/liblurvo-dev/copyright share/doc/liblurvo-dev/changelog.gz)
tgz_entries=$(tar -tzf "$tgz")
check_entries() {
  local deb=$1
  shift
  local deb_entries entry
  deb_entries=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for entry in "$@"; do
    grep -qx "./usr/$entry" <<<"$deb_entries" || { echo "$deb lacks $entry"; exit 1; }
    grep -q "/$entry\$" <<<"$tgz_entries" || { echo "$tgz lacks $entry"; exit 1; }
  done
}
check_entries "$program_deb" "${program_entries[@]}"
check_entries "$runtime_deb" "${runtime_entries[@]}"
check_entries "$dev_deb" "${dev_entries[@]}"

# The .tar.gz unpacked anywhere: its program finds its shared library by its run path, and
# converts as the build tree's does; its lurvo.pc finds its prefix from its own place. The
# .deb's lurvo.pc names /usr as it is.
unpacked=$(mktemp -d)
tar -xzf "$tgz" -C "$unpacked"
tgz_root=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d)
(cd "$unpacked" && "$OLDPWD/$build_dir/lurvo" "$OLDPWD/data/land-110m.b" && mv output.xml built.xml)
(cd "$unpacked" && env -u LD_LIBRARY_PATH "$tgz_root/bin/lurvo" "$OLDPWD/data/land-110m.b") ||
  { echo "the .tar.gz's bin/lurvo does not run where it is unpacked"; exit 1; }
cmp "$unpacked/output.xml" "$unpacked/built.xml"
ldd "$tgz_root/bin/lurvo" | grep -q "liblurvo.so.2 => $tgz_root/" ||
  { echo "the .tar.gz's bin/lurvo loads another liblurvo.so.2"; ldd "$tgz_root/bin/lurvo"; exit 1; }
grep -qx 'prefix=${pcfiledir}/../../..' "$tgz_root/lib/$multiarch/pkgconfig/lurvo.pc" ||
  { echo "the .tar.gz's lurvo.pc:"; cat "$tgz_root/lib/$multiarch/pkgconfig/lurvo.pc"; exit 1; }
dpkg-deb --fsys-tarfile "$dev_deb" | tar -xO "./usr/lib/$multiarch/pkgconfig/lurvo.pc" |
  grep -qx 'prefix=/usr' || { echo "liblurvo-dev's lurvo.pc does not say prefix=/usr"; exit 1; }
rm -rf "$unpacked"
echo "the .tar.gz's lurvo runs where it is unpacked; lurvo.pc: /usr in the .deb, relative in it"
# And no file in two packages, which dpkg would refuse to install side by side.
shared_files=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}'; done |
  sort | uniq -d)
[ -z "$shared_files" ] || { echo "files in more than one package: $shared_files"; exit 1; }

# The control fields that tie the packages together.
field() { dpkg-deb -f "$1" "$2"; }
expect_field() {
  local deb=$1 name=$2 pattern=$3
  grep -qE "$pattern" <<<"$(field "$deb" "$name")" ||
    { echo "$deb: $name is \"$(field "$deb" "$name")\", not /$pattern/"; exit 1; }
}
expect_field "$program_deb" Section '^science$'
expect_field "$runtime_deb" Section '^libs$'
expect_field "$dev_deb" Section '^libdevel$'
expect_field "$program_deb" Depends "(^|, )liblurvo2 \\(>= $version\\)(,|$)"
expect_field "$program_deb" Depends '(^|, )libc6 \(>= '
expect_field "$runtime_deb" Depends '(^|, )libstdc\+\+6 \(>= '
expect_field "$dev_deb" Depends "^liblurvo2 \\(= $version\\)$"
control=$(mktemp -d)
dpkg-deb -e "$runtime_deb" "$control"
[ "$(cat "$control/shlibs")" = "liblurvo 2 liblurvo2 (>= $version)" ] ||
  { echo "liblurvo2's shlibs: $(cat "$control/shlibs")"; exit 1; }
[ "$(cat "$control/triggers")" = "activate-noawait ldconfig" ] ||
  { echo "liblurvo2's triggers: $(cat "$control/triggers")"; exit 1; }
for script in preinst postinst prerm postrm; do
  [ ! -e "$control/$script" ] || { echo "liblurvo2 has a $script script"; exit 1; }
done
rm -rf "$control"
echo "control fields: sections, dependencies, shlibs and the ldconfig trigger"

# Every tag lintian finds is printed, the informational ones too; an error or a warning fails.
echo "-- lintian $(lintian --version | awk '{print $2}')"
lintian --fail-on error,warning --display-info "${debs[@]}" 2>&1 |
  grep -v 'running with root privileges' ||
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "lintian: errors or warnings in ${debs[*]}"; exit 1; }
echo "lintian: no error, no warning"

for package in lurvo liblurvo2 liblurvo-dev python3-lurvo; do
  if dpkg -s "$package" >/dev/null 2>&1; then
    echo "a $package package is installed already; not touching it"
    exit 1
  fi
done
work=$(mktemp -d)
cleanup() {
  dpkg -r python3-lurvo lurvo liblurvo-dev liblurvo2 >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Container images often exclude manual pages and documents from installation; these are
# wanted.
dpkg --path-include='/usr/share/man/man1/lurvo.1.gz' --path-include='/usr/share/doc/lurvo/*' \
  -i "${debs[@]}"
# The trigger has run ldconfig: the loader's cache knows the library, and the installed
# programs load it (by /lib or /usr/lib, the same directory on a merged /usr).
installed_library=$(readlink -f "/usr/lib/$multiarch/liblurvo.so.2")
loads_installed_library() {
  local loaded
  loaded=$(ldd "$1" | awk '$1 == "liblurvo.so.2" {print $3}')
  [ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$installed_library" ]
}
cached=$(ldconfig -p | awk '$1 == "liblurvo.so.2" {print $NF}')
[ -n "$cached" ] && [ "$(readlink -f "$cached")" = "$installed_library" ] ||
  { echo "ldconfig's cache lacks liblurvo.so.2 after the installation"; exit 1; }
loads_installed_library /usr/bin/lurvo || { echo "/usr/bin/lurvo does not load liblurvo.so.2"; exit 1; }

[ "$(/usr/bin/lurvo --version)" = "lurvo $version" ] ||
  { echo "installed lurvo --version does not say lurvo $version"; exit 1; }
zcat /usr/share/doc/lurvo/changelog.gz | head -n 1 | grep -q "^lurvo ($version) " ||
  { echo "the changelog's latest entry is not version $version"; exit 1; }

for sample in "${samples[@]}"; do
  installed_sample=/usr/share/doc/lurvo/examples/$sample
  cmp "$installed_sample" "data/$sample"
  mkdir -p "$work/installed" "$work/built"
  (cd "$work/installed" && /usr/bin/lurvo "$installed_sample")
  (cd "$work/built" && "$OLDPWD/$build_dir/lurvo" "$OLDPWD/data/$sample")
  cmp "$work/installed/output.xml" "$work/built/output.xml"
  echo "$sample: installed and built lurvo agree ($(wc -c <"$work/built/output.xml") bytes)"
  rm -rf "$work/installed" "$work/built"
done

check_quiet() {
  local what=$1
  shift
  "$@" >/dev/null 2>"$work/warnings"
  if [ -s "$work/warnings" ]; then
    echo "$what:"
    cat "$work/warnings"
    exit 1
  fi
}
check_quiet "groff warnings in docs/lurvo.1" groff -man -ww -z docs/lurvo.1
check_quiet "man warnings for the installed page" \
  env MANWIDTH=80 man --warnings=w -l /usr/share/man/man1/lurvo.1.gz
man -l /usr/share/man/man1/lurvo.1.gz 2>/dev/null | grep -q "Could not write file output.xml" ||
  { echo "installed manual page does not render its diagnostics"; exit 1; }

# The documents' examples on the installed packages, as a user runs them: the README's use of
# the program (lurvo on the PATH, its manual page by man), its C++ and C examples built by its
# own lines against liblurvo-dev and its Python example with python3-lurvo; docs/library.md's
# and docs/c-interface.md's examples by their CMake projects and link lines, among them the
# line that links the archive where liblurvo.so lies beside it; and ctypes over liblurvo2.
examples=tests/doc_examples/installed_examples.sh
reference=$PWD/$build_dir/lurvo
echo "-- the README's use of the program"
use=$work/use
mkdir -p "$use" "$work/reference"
cp data/land-110m.b "$use/coast.b"
gzip -9 -n -c data/land-110m.b >"$use/coast.b.gz"
(cd "$work/reference" && "$reference" "$use/coast.b")
MANPAGER=cat run_doc_example use "$use" >"$work/use.log" 2>&1 ||
  { cat "$work/use.log"; exit 1; }
cmp "$use/output.xml" "$work/reference/output.xml" ||
  { echo "the README's use of lurvo did not write the document of coast.b"; exit 1; }
grep -q '^Usage: lurvo FILE' "$work/use.log" || { cat "$work/use.log"; exit 1; }
grep -q '^LURVO(1) ' "$work/use.log" || { echo "man lurvo showed no manual page"; exit 1; }
echo "lurvo coast.b, lurvo <(zcat coast.b.gz), --help and man lurvo as the README shows them"

echo "-- the README's C++, C and Python examples"
for example in coast.cpp coast_c.c; do
  mkdir -p "$work/$example"
  cp data/land-110m.b "$work/$example/coast.b"
done
doc_example coast.cpp "$work/coast.cpp/coast.cpp"
run_doc_example coast.cpp-build "$work/coast.cpp"
doc_example coast_c.c "$work/coast_c.c/coast_c.c"
run_doc_example coast_c.c-build "$work/coast_c.c"
for program in coast.cpp/coast coast_c.c/coast_c; do
  bash "$examples" linkage "$work/$program" shared
  loads_installed_library "$work/$program" ||
    { echo "$program does not load the installed liblurvo.so.2"; exit 1; }
  sh tests/doc_examples/coast_example_test.sh all-or-nothing "$(basename "$program")" \
    "$reference" data "$work/$program"
done
doc_example coast.py "$work/coast.py"
env -u PYTHONPATH sh tests/doc_examples/coast_example_test.sh first-point - "$reference" data \
  /usr/bin/python3 "$work/coast.py"

echo "-- docs/library.md's and docs/c-interface.md's examples against liblurvo-dev"
env -u PKG_CONFIG_PATH bash "$examples" projects "$work/doc-projects" shared "$reference"
linked=$work/convert_c.c-pkg-config
mkdir -p "$linked"
doc_example convert_c.c "$linked/convert_c.c"
(unset PKG_CONFIG_PATH && run_doc_example convert_c.c-pkg-config "$linked")
bash "$examples" linkage "$linked/convert_c" shared
bash "$examples" linkage "$linked/convert_c_static" static
for program in convert_c convert_c_static; do
  sh tests/doc_examples/convert_example_test.sh "$linked/$program" "$reference" "$PWD/data"
done
doc_example convert_ctypes.py "$work/convert_ctypes.py"
sh tests/doc_examples/ctypes_example_test.sh "$reference" data /usr/bin/python3 \
  "$work/convert_ctypes.py"

# A program of its own against the installed liblurvo-dev: the CMake package (lurvo::lurvo is
# the shared library, lurvo::lurvo_static the static one) and the pkg-config file.
echo "-- the consumer project against liblurvo-dev"
consumer=tests/consumer/consumer_builds.sh
bash "$consumer" cases "$work" "$PWD/$build_dir/lurvo" "$PWD/$build_dir/make_shoreline"
bash "$consumer" cmake "$work" deb-cmake-shared shared
bash "$consumer" cmake "$work" deb-cmake-static static -DLURVO_CONSUMER_TARGET=lurvo_static
bash "$consumer" pkg-config "$work" deb-pkg-config shared
loads_installed_library "$work/deb-cmake-shared/lurvo_consumer" ||
  { echo "the consumer does not load the installed liblurvo.so.2"; exit 1; }
# And the C interface's client, a C project, against the same package: the shared library by
# find_package and pkg-config, the static one by find_package (which must bring the C++
# runtime; pkg-config --static would take the .so that the package installs beside it).
c_clients=tests/c_interface/c_client_builds.sh
bash "$c_clients" cmake "$build_dir" "$work" deb-c-cmake-shared shared gcc
bash "$c_clients" cmake "$build_dir" "$work" deb-c-cmake-static static gcc \
  -DLURVO_CLIENT_TARGET=lurvo_static
env -u PKG_CONFIG_PATH bash "$c_clients" pkg-config "$build_dir" "$work" deb-c-pc-shared shared gcc
loads_installed_library "$work/deb-c-cmake-shared/c_client" ||
  { echo "the C client does not load the installed liblurvo.so.2"; exit 1; }

dpkg -r python3-lurvo lurvo liblurvo-dev liblurvo2
for file in /usr/bin/lurvo "/usr/lib/$multiarch/liblurvo.so.2" /usr/include/lurvo/lurvo.h \
  /usr/lib/python3/dist-packages/lurvo; do
  [ ! -e "$file" ] || { echo "$file left after removal"; exit 1; }
done
if ldconfig -p | grep -q 'liblurvo.so.2 '; then
  echo "ldconfig's cache still has liblurvo.so.2 after the removal"
  exit 1
fi
echo "packages built, installed, checked, built against and removed"
