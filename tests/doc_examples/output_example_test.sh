#!/bin/sh
# The README's example output.xml (EXAMPLE, its lines as the document shows them) against the
# program (LURVO): the document of one polygon of one vertex at 45 degrees east and 45 degrees
# north must be those lines, each ending with carriage return and line feed but the last,
# which has no line end.
#
#   output_example_test.sh EXAMPLE LURVO
set -eu
example=$1 lurvo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The header: polygon 1 of 1 point, six attributes, wrap flag and short all 0; the point:
# 45000000 and 45000000 millionths of a degree (0x02AEA540), big-endian.
{
  printf '\000\000\000\001\000\000\000\001'
  printf '\000\000\000\000%.0s' 1 2 3 4 5 6
  printf '\000\000\000\000'
  printf '\002\256\245\100\002\256\245\100'
} >"$work/vertex.b"
[ "$(wc -c <"$work/vertex.b")" -eq 44 ] || { echo "FAIL: the fixture is not 44 bytes"; exit 1; }
(cd "$work" && "$lurvo" vertex.b)
awk 'NR > 1 { printf "\r\n" } { printf "%s", $0 }' "$example" >"$work/expected.xml"
cmp "$work/output.xml" "$work/expected.xml" || {
  echo "FAIL: the program's document is not the example's:"
  cat "$work/output.xml"
  exit 1
}
echo "output.xml: the program's document of that vertex, byte for byte"
