# 32-bit x86 (Debian's i386), built by g++-i686-linux-gnu and run by qemu-i386.
set(LURVO_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LURVO_QEMU_PROCESSOR i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
