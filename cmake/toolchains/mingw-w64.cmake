# Cross-building the Windows console program on Linux with MinGW-w64 (64-bit):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake
# Linked statically so that lurvo.exe needs no MinGW runtime DLLs beside it, on Windows or under
# Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LURVO_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triplet of the MinGW-w64 tools")
# The compilers' thread model: empty for the system's default (win32 on Debian, which lurvo.exe
# is built with), or "posix" for the build of the unit tests, since GoogleTest needs std::mutex,
# which only the posix model's library has. Both are the same GCC with the same MinGW-w64
# runtime and its one libm, so the arithmetic is the same.
set(LURVO_MINGW_THREADS "" CACHE STRING "Thread model of the MinGW-w64 compilers: empty or posix")
if(LURVO_MINGW_THREADS)
  set(lurvo_mingw_suffix -${LURVO_MINGW_THREADS})
endif()
set(CMAKE_C_COMPILER ${LURVO_MINGW_PREFIX}-gcc${lurvo_mingw_suffix})
set(CMAKE_CXX_COMPILER ${LURVO_MINGW_PREFIX}-g++${lurvo_mingw_suffix})
set(CMAKE_RC_COMPILER ${LURVO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LURVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
