# 32-bit Arm with hardware floating point (Debian's armhf), built by g++-arm-linux-gnueabihf and run by qemu-arm.
set(LURVO_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(LURVO_QEMU_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
