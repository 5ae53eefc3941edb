#!/usr/bin/env bash
# lurvo on other processors: cross-built with Debian's cross compilers for arm64, armhf,
# ppc64el, s390x (big-endian), riscv64 and i386, warnings as errors, and each build tested under
# QEMU user mode against the native build by support/cross_test.sh: its unit tests, command-line
# tests, fuzz corpus and differential number test under the emulator, and the documents of the
# samples, of a generated file and of the edge-vertex file byte for byte against the native
# lurvo's (on i386 also run by this processor itself), their raw unit vectors bit for bit
# (identical everywhere: the sines and cosines are lurvo's own, correctly rounded), and for
# i386 the refusal of an x87 build. GoogleTest is built from its sources for each target, as no cross package of it
# exists. Sized for a CI machine of two cores (see the README for the time it takes).
set -euo pipefail
cd "$(dirname "$0")/../.."

triplets=(aarch64-linux-gnu arm-linux-gnueabihf powerpc64le-linux-gnu s390x-linux-gnu
  riscv64-linux-gnu i686-linux-gnu)
need=()
for triplet in "${triplets[@]}"; do
  command -v "$triplet-g++" >/dev/null || need+=("g++-$triplet")
done
for emulator in qemu-aarch64 qemu-arm qemu-ppc64le qemu-s390x qemu-riscv64 qemu-i386; do
  command -v "$emulator" >/dev/null || { need+=(qemu-user); break; }
done
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# The native build that every document is held against (up to date after the main run).
make all CMAKE_FLAGS="-DLURVO_WERROR=ON"
for arch in arm64 armhf ppc64el s390x riscv64 i386; do
  start=$SECONDS
  bash support/cross_test.sh "$arch" build
  echo "== $arch: $((SECONDS - start)) s"
done
