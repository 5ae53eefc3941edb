// What the library exports, and the language it needs. Built as a shared library, only the names
// marked LURVO_API are visible outside it (the rest of the library is compiled with hidden
// visibility); built as a static library the mark changes nothing. A program needs no definition of
// its own to use either: on Windows the DLL's functions are called through its import library,
// which needs no dllimport for functions, and the interface exports no data.
#pragma once

// The headers are C++20 (concepts, std::span, std::endian). In an older language mode they
// would fail deep inside, with errors that name none of this; every header includes this one
// first, so the reason comes first.
#if defined(_MSVC_LANG)
#define LURVO_LANGUAGE_VERSION _MSVC_LANG
#else
#define LURVO_LANGUAGE_VERSION __cplusplus
#endif
#if LURVO_LANGUAGE_VERSION < 202002L
#error "lurvo's headers need C++20 or later: compile with -std=c++20 (MSVC: /std:c++20)"
#endif
#undef LURVO_LANGUAGE_VERSION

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

// The namespace of the interface, opened and closed by this pair everywhere in the library:
// lurvo::v2, whose inline namespace carries the major version into every name, so that a program
// built against another major version fails to link rather than misbehaves. The library's own
// names sit in lurvo::v2::detail (its rooms for the processor and the operating system in
// detail::cpu and detail::os).
#define LURVO_BEGIN_NAMESPACE \
    namespace lurvo {         \
    inline namespace v2 {
#define LURVO_END_NAMESPACE \
    }                       \
    }
