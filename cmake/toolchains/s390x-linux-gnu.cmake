# IBM Z, big-endian (Debian's s390x), built by g++-s390x-linux-gnu and run by qemu-s390x.
set(LURVO_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(LURVO_QEMU_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
