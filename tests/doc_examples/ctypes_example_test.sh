#!/bin/sh
# The example convert_ctypes.py of docs/c-interface.md, run by PYTHON where ctypes finds liblurvo.so.2
# (the loader's path, or LD_LIBRARY_PATH as the caller sets it), against the program (LURVO):
# copied into an empty directory it prints the library's sentence for the missing coast.b;
# into a directory with coast.b, a copy of DATA_DIR's sample, it prints nothing and coast.xml
# is the program's output.xml.
#
#   ctypes_example_test.sh LURVO DATA_DIR PYTHON SCRIPT
set -eu
lurvo=$1 data=$2 python=$3 script=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
mkdir "$work/program" "$work/empty" "$work/example"
cp "$script" "$work/empty/convert_ctypes.py"
(cd "$work/empty" && "$python" convert_ctypes.py) >"$work/stdout" || fail "status $? without coast.b"
[ "$(cat "$work/stdout")" = "Could not find file coast.b." ] || fail "without coast.b: $(cat "$work/stdout")"
cp "$data/land-110m.b" "$work/program/coast.b"
cp "$data/land-110m.b" "$work/example/coast.b"
cp "$script" "$work/example/convert_ctypes.py"
(cd "$work/program" && "$lurvo" coast.b)
(cd "$work/example" && "$python" convert_ctypes.py) >"$work/stdout" || fail "status $? with coast.b"
[ ! -s "$work/stdout" ] || fail "with coast.b: $(cat "$work/stdout")"
cmp "$work/example/coast.xml" "$work/program/output.xml" || fail "coast.xml is not the program's"
echo "convert_ctypes.py: the sentence without coast.b, the program's document with it"
