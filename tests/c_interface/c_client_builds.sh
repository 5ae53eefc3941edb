#!/usr/bin/env bash
# Builds the C client (c_client.c) against an installed lurvo one way, checks how it is linked,
# and holds it to the program and the C++ interface (check_c_clients.py). Called by
# .ci/steps/85-library.sh.
#
#   c_client_builds.sh cmake TOOLS WORK NAME LINKAGE CC [CMAKE_ARGUMENT]...
#       Configures client_project/ with the C compiler CC and the arguments
#       (-DCMAKE_PREFIX_PATH=..., -DLURVO_CLIENT_TARGET=lurvo_static) in WORK/NAME.
#   c_client_builds.sh pkg-config TOOLS WORK NAME LINKAGE CC [--static]
#       Compiles c_client.c in one command with what `pkg-config lurvo` says (PKG_CONFIG_PATH
#       from the environment), --static adding Libs.private.
#   c_client_builds.sh ctypes TOOLS WORK LIBRARY
#       No build: the shared library LIBRARY through Python's ctypes.
#   c_client_builds.sh linkage PROGRAM LINKAGE [SYMBOL]
#       No build: PROGRAM's linkage checked alone (SYMBOL as check_linkage below takes it).
#   c_client_builds.sh windows TOOLS WORK ARCHIVE LINKAGE
#       Unpacks the Windows developer archive ARCHIVE and compiles c_client.c with MinGW-w64's
#       gcc (C, not C++) against its import library (shared: liblurvo.dll put beside the
#       program) or its static library (static), then runs it under Wine.
#
# TOOLS is a native build with tests: its lurvo, make_shoreline and
# tests/windows/dump_unit_vectors are the references. LINKAGE is what the program must show:
# "shared" (it needs liblurvo.so.2 and the loader finds it; on Windows it imports liblurvo.dll
# and no C++ runtime DLL) or "static" (no liblurvo needed, lurvo_convert_file inside). Any
# build failure, other linkage, or difference from the program fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
flags=(-std=c99 -Wall -Wextra -pedantic -Werror -O2)
mingw=x86_64-w64-mingw32

check() {
  local tools=$1
  shift
  python3 -B "$here/check_c_clients.py" --lurvo "$tools/lurvo" \
    --make-shoreline "$tools/make_shoreline" \
    --dump-unit-vectors "$tools/tests/windows/dump_unit_vectors" "$@"
}

# check_linkage PROGRAM LINKAGE [SYMBOL]: SYMBOL, a pattern of `nm -C`'s lines, is what a static
# link must hold (by default the C interface's lurvo_convert_file).
check_linkage() {
  local program=$1 linkage=$2 symbol=${3:-' T lurvo_convert_file$'} needed
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case $linkage in
    shared)
      grep -qx 'liblurvo.so.2' <<<"$needed" ||
        { echo "$program does not need liblurvo.so.2: $needed"; exit 1; }
      ldd "$program" | grep -q 'liblurvo.so.2 => /' ||
        { echo "the loader does not find liblurvo.so.2 for $program"; exit 1; }
      ;;
    static)
      if grep -q liblurvo <<<"$needed"; then
        echo "$program needs $(grep liblurvo <<<"$needed"), not the static library"
        exit 1
      fi
      grep -qE "$symbol" <<<"$(nm -C "$program")" ||
        { echo "$program holds no symbol like '$symbol'"; exit 1; }
      ;;
    *)
      echo "linkage: shared or static, not $linkage"
      exit 2
      ;;
  esac
  echo "$program: $linkage, needs $(tr '\n' ' ' <<<"$needed")"
}

what=${1:-}
case $what in
  linkage)
    check_linkage "$2" "$3" ${4:+"$4"}
    ;;
  cmake)
    tools=$2 work=$3 name=$4 linkage=$5 cc=$6
    shift 6
    build=$work/$name
    rm -rf "$build"
    cmake -S "$here/client_project" -B "$build" -DCMAKE_C_COMPILER="$cc" "$@" \
      >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
    cmake --build "$build" >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
    check_linkage "$build/c_client" "$linkage"
    check "$tools" --program "$build/c_client"
    ;;
  pkg-config)
    tools=$2 work=$3 name=$4 linkage=$5 cc=$6 static=${7:-}
    build=$work/$name
    rm -rf "$build"
    mkdir -p "$build"
    read -ra cflags <<<"$(pkg-config --cflags lurvo)"
    read -ra libs <<<"$(pkg-config $static --libs lurvo)"
    # A prefix of its own is not in the loader's path; the system's (PKG_CONFIG_PATH unset) is.
    if [ "$linkage" = shared ] && [ -n "${PKG_CONFIG_PATH:-}" ]; then
      libs+=("-Wl,-rpath,$(pkg-config --variable=libdir lurvo)")
    fi
    echo "$cc ${flags[*]} ${cflags[*]} c_client.c ${libs[*]}"
    "$cc" "${flags[@]}" "${cflags[@]}" "$here/c_client.c" -o "$build/c_client" "${libs[@]}"
    check_linkage "$build/c_client" "$linkage"
    check "$tools" --program "$build/c_client"
    ;;
  ctypes)
    tools=$2 library=$4
    echo "$(python3 --version) ctypes over $library"
    check "$tools" --ctypes "$library"
    ;;
  windows)
    tools=$2 work=$3 archive=$4 linkage=$5
    build=$work/windows-c-$linkage
    rm -rf "$build"
    mkdir -p "$build/unpacked"
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
      "$archive" "$build/unpacked"
    root=$(find "$build/unpacked" -mindepth 1 -maxdepth 1 -type d)
    program=$build/c_client.exe
    if [ "$linkage" = shared ]; then
      libraries=("$root/lib/liblurvo.dll.a")
      cp "$root/bin/liblurvo.dll" "$build/"
    else
      # The static library is C++: its runtime as the archive's lurvo.pc names it.
      read -ra private <<<"$(sed -n 's/^Libs.private: *//p' "$root/lib/pkgconfig/lurvo.pc")"
      libraries=(-static "$root/lib/liblurvo.a" "${private[@]}")
    fi
    echo "$mingw-gcc ${flags[*]} -I include c_client.c ${libraries[*]#"$root/"}"
    "$mingw-gcc" "${flags[@]}" -I "$root/include" "$here/c_client.c" -o "$program" \
      "${libraries[@]}"
    imports=$("$mingw-objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    if grep -qE '^(libstdc\+\+-6|libgcc_s_seh-1|libwinpthread-1)\.dll$' <<<"$imports"; then
      echo "$program imports a C++ runtime DLL: $imports"
      exit 1
    fi
    if [ "$linkage" = shared ]; then
      grep -qx 'liblurvo.dll' <<<"$imports" || { echo "$program imports $imports"; exit 1; }
      if "$mingw-objdump" -p "$build/liblurvo.dll" | sed -n 's/^\s*DLL Name: //p' |
        grep -qiE '^(libstdc\+\+-6|libgcc_s_seh-1|libwinpthread-1)\.dll$'; then
        echo "liblurvo.dll needs a C++ runtime DLL"
        exit 1
      fi
    elif grep -qx 'liblurvo.dll' <<<"$imports"; then
      echo "$program imports liblurvo.dll, not the static library"
      exit 1
    fi
    echo "$program: $linkage, imports $(tr '\n' ' ' <<<"$imports")"
    check "$tools" --wine "$program"
    ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d'
    exit 2
    ;;
esac
