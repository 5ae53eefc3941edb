# What .ci/run and every step of .ci/steps/ share, sourced first by each: strict mode, the root
# of the tree as the working directory, and ci_install, which installs the Debian packages that
# the machine lacks and nothing else.
#
#   source "$(dirname "$0")/../lib.sh"          # from a step
#   ci_install --no-install-recommends clang wine64
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# ci_install [APT-GET OPTION...] PACKAGE...: installs those of the packages that dpkg does not
# have installed, after one apt-get update, and says which; does nothing when it has them all.
ci_install() {
  local options=() need=() package
  while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do
    options+=("$1")
    shift
  done
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      need+=("$package")
  done
  [ ${#need[@]} -gt 0 ] || return 0
  echo "-- installing ${need[*]}"
  command apt-get update -qq
  DEBIAN_FRONTEND=noninteractive command apt-get install -y -qq "${options[@]}" "${need[@]}"
}

# doc_example NAME FILE: writes the example NAME of the documents (README.md, docs/*.md; see
# cmake/doc_examples.cmake) into FILE.
ci_root=$PWD
doc_example() {
  cmake -DEXAMPLE="$1" -DOUTPUT="$2" -P "$ci_root/cmake/doc_examples.cmake"
}

# run_doc_example NAME [DIRECTORY]: runs the shell example NAME as a user would type it, in
# DIRECTORY (by default the root of the tree), by a bash of its own in strict mode, so that any
# failing command fails it, wherever it is called from. Its `apt-get install` is ci_install's
# (which installs what is missing, without asking); the environment is the caller's.
ci_apt_get() {
  [ "${1:-}" = install ] || { echo "apt-get $*: only apt-get install is run here" >&2; return 1; }
  shift
  ci_install "$@"
}
run_doc_example() {
  local name=$1 dir=${2:-$ci_root} script status=0
  script=$(mktemp)
  doc_example "$name" "$script" || return
  echo "-- the example $name, in $dir:"
  sed 's/^/  | /' "$script"
  (
    apt-get() { ci_apt_get "$@"; }
    export -f ci_install ci_apt_get apt-get
    cd "$dir"
    exec bash -euo pipefail "$script"
  ) || status=$?
  rm -f "$script"
  return "$status"
}
