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
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${options[@]}" "${need[@]}"
}
