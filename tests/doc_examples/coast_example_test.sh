#!/bin/sh
# The README's examples coast.cpp, coast_c.c and coast.py, which convert coast.b in the current
# directory to coast.xml, against the program (LURVO). COMMAND... runs the example (a program,
# or an interpreter and the script). In a directory with coast.b, a copy of DATA_DIR's sample:
# status 0, nothing on standard error, coast.xml the program's output.xml, and the first line
# on standard output "coast.xml: N polygons, M points" with the document's counts. Then, by
# KIND:
#   all-or-nothing  (coast.cpp, coast_c.c) coast.b missing, then cut inside a point list: status
#                   1, "PREFIX: " and the library's sentence on standard error, an existing
#                   coast.xml untouched, no temporary file left.
#   first-point     (coast.py) the second line is the first point's x, y and z as coast.xml has
#                   them, as Python prints a list of three strings.
#
#   coast_example_test.sh KIND PREFIX LURVO DATA_DIR COMMAND...
set -eu
kind=$1 prefix=$2 lurvo=$3 data=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
mkdir "$work/program" "$work/example"
cp "$data/land-110m.b" "$work/program/coast.b"
cp "$data/land-110m.b" "$work/example/coast.b"
(cd "$work/program" && "$lurvo" coast.b)

(cd "$work/example" && "$@") >"$work/stdout" 2>"$work/stderr" || fail "status $? on coast.b"
[ ! -s "$work/stderr" ] || fail "standard error on coast.b: $(cat "$work/stderr")"
cmp "$work/example/coast.xml" "$work/program/output.xml" || fail "coast.xml is not the program's"
polygons=$(grep -c '^<polygon>' "$work/program/output.xml")
points=$(grep -c '^<point ' "$work/program/output.xml")
[ "$(sed -n 1p "$work/stdout")" = "coast.xml: $polygons polygons, $points points" ] ||
  fail "first line: $(sed -n 1p "$work/stdout")"

case $kind in
  all-or-nothing)
    for case in missing cut; do
      rm -f "$work/example/coast.b"
      if [ "$case" = cut ]; then
        head -c 100 "$data/land-110m.b" >"$work/example/coast.b"
        expected="$prefix: Error reading file coast.b for polygon 1, point 8."
      else
        expected="$prefix: Could not find file coast.b."
      fi
      printf 'an older document' >"$work/example/coast.xml"
      status=0
      (cd "$work/example" && "$@") >"$work/stdout" 2>"$work/stderr" || status=$?
      [ "$status" -eq 1 ] || fail "status $status with coast.b $case"
      [ "$(cat "$work/stderr")" = "$expected" ] || fail "coast.b $case: $(cat "$work/stderr")"
      [ "$(cat "$work/example/coast.xml")" = 'an older document' ] ||
        fail "coast.xml changed with coast.b $case"
    done
    leftover=$(cd "$work/example" && ls | grep -v -x -e coast.b -e coast.xml || true)
    [ -z "$leftover" ] || fail "files left: $leftover"
    ;;
  first-point)
    first=$(sed -n 's/^<point x="\([^"]*\)" y="\([^"]*\)" z="\([^"]*\)"\/>.*$/['"'"'\1'"'"', '"'"'\2'"'"', '"'"'\3'"'"']/p' \
      "$work/program/output.xml" | head -n 1)
    [ "$(sed -n 2p "$work/stdout")" = "$first" ] || fail "second line: $(sed -n 2p "$work/stdout"), not $first"
    ;;
  *)
    fail "KIND: all-or-nothing or first-point, not $kind"
    ;;
esac
echo "$*: coast.xml and what it prints and answers, as they should be ($kind)"
