#!/bin/sh
# The example python-usage.py of docs/python.md against the program (LURVO): in a directory
# with coast.b, a copy of DATA_DIR's sample, it writes again.xml, which must be the program's
# output.xml for coast.b, prints the two lines its comments show, and creates no missing.xml.
#
#   python_usage_example_test.sh LURVO DATA_DIR PYTHON SCRIPT
set -eu
lurvo=$1 data=$2 python=$3 script=$4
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
(cd "$work/example" && "$python" "$script") >"$work/stdout" 2>"$work/stderr" ||
  fail "status $?: $(cat "$work/stderr")"
cmp "$work/example/again.xml" "$work/program/output.xml" || fail "again.xml is not the program's"
printf "%s\n" "['0.01563', '-0.00000']" "No such file or directory missing.b" >"$work/expected"
cmp "$work/stdout" "$work/expected" || fail "standard output: $(cat "$work/stdout")"
[ ! -e "$work/example/missing.xml" ] || fail "missing.xml was created"
echo "python-usage.py: again.xml and its output as they should be"
