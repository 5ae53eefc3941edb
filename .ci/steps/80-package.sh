#!/usr/bin/env bash
# The packages as a user gets them: builds the .deb and .tar.gz, installs the .deb, runs the
# installed lurvo on the samples and compares each document with the build tree's byte for
# byte, checks that the installed manual page renders without a warning, and removes the
# package again.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v gzip >/dev/null || need+=(gzip)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

build_dir=build-package
make package BUILD_DIR="$build_dir" CMAKE_FLAGS="-DLURVO_WERROR=ON"
deb=$(ls "$build_dir"/lurvo_*.deb)
tgz=$(ls "$build_dir"/lurvo-*.tar.gz)
echo "packages: $deb $tgz"

for entry in ./usr/bin/lurvo ./usr/share/man/man1/lurvo.1.gz; do
  dpkg-deb -c "$deb" | awk '{print $NF}' | grep -qx "$entry" || { echo "$deb lacks $entry"; exit 1; }
done
for entry in bin/lurvo share/man/man1/lurvo.1.gz; do
  tar -tzf "$tgz" | grep -q "/$entry\$" || { echo "$tgz lacks $entry"; exit 1; }
done

if dpkg -s lurvo >/dev/null 2>&1; then
  echo "a lurvo package is installed already; not touching it"
  exit 1
fi
work=$(mktemp -d)
cleanup() {
  dpkg -r lurvo >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Container images often exclude manual pages from installation; this one is wanted.
dpkg --path-include='/usr/share/man/man1/lurvo.1.gz' -i "$deb"

for sample in data/land-110m.b data/land-50m.b data/synthetic_islands.b; do
  mkdir -p "$work/installed" "$work/built"
  (cd "$work/installed" && /usr/bin/lurvo "$OLDPWD/$sample")
  (cd "$work/built" && "$OLDPWD/$build_dir/lurvo" "$OLDPWD/$sample")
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

dpkg -r lurvo
[ ! -e /usr/bin/lurvo ] || { echo "/usr/bin/lurvo left after removal"; exit 1; }
echo "package built, installed, checked and removed"
