#!/usr/bin/env bash
# The packages as a user gets them: builds the .deb and .tar.gz, holds the .deb to Debian's
# checks (lintian: any error or warning fails), installs it, runs the installed lurvo on the
# installed samples and compares each document with the build tree's byte for byte, checks
# that the installed manual page renders without a warning, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v gzip >/dev/null || need+=(gzip)
command -v lintian >/dev/null || need+=(lintian)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

build_dir=build-package
make package BUILD_DIR="$build_dir" CMAKE_FLAGS="-DLURVO_WERROR=ON"
deb=$(ls "$build_dir"/lurvo_*.deb)
tgz=$(ls "$build_dir"/lurvo-*.tar.gz)
echo "packages: $deb $tgz"

samples=(land-110m.b land-50m.b synthetic_islands.b)
entries=(bin/lurvo share/man/man1/lurvo.1.gz share/doc/lurvo/copyright share/doc/lurvo/changelog.gz)
entries+=("${samples[@]/#/share/doc/lurvo/examples/}")
deb_entries=$(dpkg-deb -c "$deb" | awk '{print $NF}')
tgz_entries=$(tar -tzf "$tgz")
for entry in "${entries[@]}"; do
  grep -qx "./usr/$entry" <<<"$deb_entries" || { echo "$deb lacks $entry"; exit 1; }
  grep -q "/$entry\$" <<<"$tgz_entries" || { echo "$tgz lacks $entry"; exit 1; }
done

# Every tag lintian finds is printed, the informational ones too; an error or a warning fails.
echo "-- lintian $(lintian --version | awk '{print $2}')"
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v 'running with root privileges' ||
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "lintian: errors or warnings in $deb"; exit 1; }
echo "lintian: no error, no warning"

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
dpkg --path-include='/usr/share/man/man1/lurvo.1.gz' --path-include='/usr/share/doc/lurvo/*' \
  -i "$deb"

version=$(dpkg-deb -f "$deb" Version)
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

dpkg -r lurvo
[ ! -e /usr/bin/lurvo ] || { echo "/usr/bin/lurvo left after removal"; exit 1; }
echo "package built, installed, checked and removed"
