# Cross-building for Linux on another processor with Debian's cross compilers
# (g++-TRIPLET), the programs run by QEMU's user-mode emulation against the target's libraries
# that those packages install under /usr/TRIPLET. Included by the file of each target
# (TRIPLET.cmake beside this one), which sets LURVO_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR and
# LURVO_QEMU_PROCESSOR, the name of QEMU's program for it (qemu-NAME):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# CTest then runs each test program through that emulator (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${LURVO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LURVO_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${LURVO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's dynamic loader and libraries are where the cross packages put them, not where
# the target system has them: QEMU opens the loader's path under -L first, and the loader is
# told the libraries' directory by LD_LIBRARY_PATH in the target program's environment (-E).
# Without it the loader reads the build machine's /etc/ld.so.cache, which on an amd64 machine
# with the i386 multilib packages (libc6-i386) names their libc.so.6 in /lib32: a C library of
# another release than the loader's, under which a forked child hangs.
# An emulator given on the command line is kept.
find_program(LURVO_QEMU qemu-${LURVO_QEMU_PROCESSOR})
if(LURVO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LURVO_QEMU} -L ${CMAKE_FIND_ROOT_PATH}
    -E LD_LIBRARY_PATH=${CMAKE_FIND_ROOT_PATH}/lib CACHE STRING
    "The program that runs the target's programs on the build machine, and its options")
endif()
