# 64-bit Arm (Debian's arm64), built by g++-aarch64-linux-gnu and run by qemu-aarch64.
set(LURVO_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LURVO_QEMU_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
