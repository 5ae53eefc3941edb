# Cross-building the Windows console program on Linux with MinGW-w64 (64-bit):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Linked statically so that lurvo.exe needs no MinGW runtime DLLs beside it, on Windows or under
# Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LURVO_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triplet of the MinGW-w64 tools")
set(CMAKE_C_COMPILER ${LURVO_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${LURVO_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${LURVO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LURVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
