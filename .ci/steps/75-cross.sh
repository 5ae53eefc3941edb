#!/usr/bin/env bash
# lurvo on other processors: cross-built with Debian's cross compilers for arm64, armhf,
# ppc64el, s390x (big-endian), riscv64 and i386, warnings as errors, and each build tested under
# QEMU user mode against the native build by support/cross_test.sh: its unit tests, command-line
# tests, fuzz corpus and differential number test under the emulator, and the documents of the
# samples, of a generated file and of the edge-vertex file byte for byte against the native
# lurvo's (on i386 also run by this processor itself), their raw unit vectors bit for bit
# (identical everywhere: the sines and cosines are lurvo's own, correctly rounded), and for
# i386 the refusal of an x87 build. GoogleTest is built from its sources for each target, as no cross package of it
# exists. Sized for a CI machine of two cores (docs/developing.md gives the time it takes).
source "$(dirname "$0")/../lib.sh"

triplets=(aarch64-linux-gnu arm-linux-gnueabihf powerpc64le-linux-gnu s390x-linux-gnu
  riscv64-linux-gnu i686-linux-gnu)
ci_install --no-install-recommends "${triplets[@]/#/g++-}" qemu-user googletest python3

# arm64 as docs/platforms.md has it, its native build (up to date after the main run) that
# every document is held against with warnings as errors; then the other five.
start=$SECONDS
CMAKE_FLAGS="-DLURVO_WERROR=ON" run_doc_example cross-arm64
echo "== arm64: $((SECONDS - start)) s"
for arch in armhf ppc64el s390x riscv64 i386; do
  start=$SECONDS
  bash support/cross_test.sh "$arch" build
  echo "== $arch: $((SECONDS - start)) s"
done
