# 64-bit RISC-V (Debian's riscv64), built by g++-riscv64-linux-gnu and run by qemu-riscv64.
set(LURVO_CROSS_TRIPLET riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(LURVO_QEMU_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
