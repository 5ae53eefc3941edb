#!/usr/bin/env bash
# The documents' C++ and C examples against an installed lurvo, as a user builds them: called
# by .ci/steps/80-package.sh (the installed liblurvo-dev) and 85-library.sh (installs into
# prefixes of their own). The examples come out of the documents (cmake/doc_examples.cmake);
# every program built is held to the program LURVO by convert_example_test.sh or
# coast_example_test.sh.
#
#   installed_examples.sh projects WORK LINKAGE LURVO [CMAKE_ARGUMENT...]
#       docs/library.md's convert.cpp and docs/c-interface.md's convert_c.c, each by its CMake
#       project (configured with the arguments given: -DCMAKE_PREFIX_PATH=...), and convert.cpp
#       by its pkg-config line (PKG_CONFIG_PATH from the environment), in WORK.
#   installed_examples.sh run NAME DIRECTORY
#       The shell example NAME, as its document has it, in DIRECTORY.
#   installed_examples.sh linkage PROGRAM LINKAGE
#       PROGRAM must show LINKAGE: "shared" (it needs liblurvo.so.2 and the loader finds it) or
#       "static" (no liblurvo needed, the library's convert_file_atomically inside).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

doc_example() {
  cmake -DEXAMPLE="$1" -DOUTPUT="$2" -P "$root/cmake/doc_examples.cmake"
}

run_doc_example() {
  local name=$1 dir=$2
  doc_example "$name" "$dir/.example.sh"
  echo "-- the example $name, in $dir:"
  sed 's/^/  | /' "$dir/.example.sh"
  (cd "$dir" && bash -euo pipefail .example.sh)
  rm "$dir/.example.sh"
}

# The C interface's client's check of a program's linkage; a static link must hold the
# library's convert_file_atomically, which every example calls.
check_linkage() {
  bash "$root/tests/c_interface/c_client_builds.sh" linkage "$1" "$2" \
    ' T lurvo::v2::convert_file_atomically\('
}

case ${1:-} in
  projects)
    work=$2 linkage=$3 lurvo=$4
    shift 4
    # A project of the example's program and its CMakeLists.txt, configured with the arguments.
    build_project() {
      local project=$1 program=$1/build/$2
      cmake -S "$project" -B "$project/build" "${cmake_arguments[@]}" >"$project/build.log" 2>&1 ||
        { cat "$project/build.log"; exit 1; }
      cmake --build "$project/build" >>"$project/build.log" 2>&1 ||
        { cat "$project/build.log"; exit 1; }
      check_linkage "$program" "$linkage"
      sh "$here/convert_example_test.sh" "$program" "$lurvo" "$root/data"
    }
    cmake_arguments=("$@")
    project=$work/convert.cpp
    rm -rf "$project" && mkdir -p "$project"
    doc_example convert.cpp "$project/convert.cpp"
    doc_example convert.cpp-cmake "$project/CMakeLists.txt"
    build_project "$project" convert
    project=$work/convert_c.c
    rm -rf "$project" && mkdir -p "$project"
    doc_example convert_c.c "$project/convert_c.c"
    doc_example convert_c.c-cmake "$project/CMakeLists.txt"
    build_project "$project" convert_c
    project=$work/convert.cpp-pkg-config
    rm -rf "$project" && mkdir -p "$project"
    doc_example convert.cpp "$project/convert.cpp"
    run_doc_example convert.cpp-pkg-config "$project"
    check_linkage "$project/convert" "$linkage"
    sh "$here/convert_example_test.sh" "$project/convert" "$lurvo" "$root/data"
    ;;
  run)
    run_doc_example "$2" "$3"
    ;;
  linkage)
    check_linkage "$2" "$3"
    ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d'
    exit 2
    ;;
esac
