#!/bin/sh
# The documents' examples convert.cpp (docs/library.md) and convert_c.c (docs/c-interface.md),
# built as EXAMPLE, against the program (LURVO): on good inputs status 0 and each FILE.xml the
# program's output.xml for FILE; with a file cut inside a point list and a missing one among
# them, status 1, the library's sentence for each behind the example's prefix, the good files
# converted all the same, the cut file's old output untouched, no output for the missing one,
# and no temporary file left anywhere.
#
#   convert_example_test.sh EXAMPLE LURVO DATA_DIR
set -eu
example=$1 lurvo=$2 data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
samples="land-110m.b land-50m.b synthetic_islands.b"
for sample in $samples; do
  cp "$data/$sample" "$work/$sample"
  mkdir "$work/program"
  (cd "$work/program" && "$lurvo" "$work/$sample")
  mv "$work/program/output.xml" "$work/$sample.expected"
  rmdir "$work/program"
done

"$example" "$work/land-110m.b" "$work/land-50m.b" "$work/synthetic_islands.b" \
  >"$work/stdout" 2>"$work/stderr" || fail "status $? on good inputs"
[ ! -s "$work/stdout" ] && [ ! -s "$work/stderr" ] || fail "output on good inputs: $(cat "$work/stderr")"
for sample in $samples; do
  cmp "$work/$sample.xml" "$work/$sample.expected" || fail "$sample.xml is not the program's"
  rm "$work/$sample.xml"
done

head -c 100 "$data/land-110m.b" >"$work/cut.b"
printf 'an older document' >"$work/cut.b.xml"
status=0
"$example" "$work/cut.b" "$work/land-110m.b" "$work/missing.b" "$work/synthetic_islands.b" \
  >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 1 ] || fail "status $status with a cut and a missing input"
sort "$work/stderr" >"$work/messages"
printf 'convert: Could not find file %s.\nconvert: Error reading file %s for polygon 1, point 8.\n' \
  "$work/missing.b" "$work/cut.b" | sort >"$work/expected-messages"
cmp "$work/messages" "$work/expected-messages" || fail "messages: $(cat "$work/stderr")"
[ "$(cat "$work/cut.b.xml")" = 'an older document' ] || fail "the cut file's output was changed"
[ ! -e "$work/missing.b.xml" ] || fail "an output for the missing file"
cmp "$work/land-110m.b.xml" "$work/land-110m.b.expected" || fail "land-110m.b.xml"
cmp "$work/synthetic_islands.b.xml" "$work/synthetic_islands.b.expected" || fail "synthetic_islands.b.xml"
leftover=$(find "$work" -name '*.tmp' -o -name '*lurvo-*')
[ -z "$leftover" ] || fail "temporary files left: $leftover"
echo "$example: documents, status and outputs as they should be"
