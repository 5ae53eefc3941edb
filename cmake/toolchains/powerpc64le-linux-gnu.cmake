# 64-bit little-endian POWER (Debian's ppc64el), built by g++-powerpc64le-linux-gnu and run by qemu-ppc64le.
set(LURVO_CROSS_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(LURVO_QEMU_PROCESSOR ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
