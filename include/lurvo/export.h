// What the library exports. Built as a shared library, only the names marked LURVO_API are
// visible outside it (the rest of the library is compiled with hidden visibility); built as a
// static library the mark changes nothing. A program needs no definition of its own to use
// either: on Windows the DLL's functions are called through its import library, which needs no
// dllimport for functions, and the interface exports no data.
#pragma once

#if defined(_WIN32)
#if defined(LURVO_BUILDING_SHARED_LIBRARY)
#define LURVO_API __declspec(dllexport)
#else
#define LURVO_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define LURVO_API __attribute__((visibility("default")))
#else
#define LURVO_API
#endif
