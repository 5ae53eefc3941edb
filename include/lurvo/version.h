// The library's version: the numbers of the headers a program was compiled with, and the
// version of the library it runs with, which may be a later one of the same major version.
//
//   if (lurvo::library_version().major != LURVO_VERSION_MAJOR) { ... }
//   #if LURVO_VERSION_NUMBER >= 20100   // 2.1.0 or later: use what it added
//
// The major version names the interface: its names live in the inline namespace lurvo::v2, so
// a program built against one major version fails to link, rather than misbehaves, against
// another. A minor version adds to the interface; a patch changes none of it. The shared
// library's SONAME carries the major version (liblurvo.so.2).
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

// The one place where the version is set: CMakeLists.txt reads these three lines.
#define LURVO_VERSION_MAJOR 2
#define LURVO_VERSION_MINOR 0
#define LURVO_VERSION_PATCH 0

#define LURVO_VERSION_STRING_OF(major, minor, patch) #major "." #minor "." #patch
#define LURVO_VERSION_STRING_EXPANDED(major, minor, patch) \
    LURVO_VERSION_STRING_OF(major, minor, patch)
// "2.0.0"
#define LURVO_VERSION_STRING \
    LURVO_VERSION_STRING_EXPANDED(LURVO_VERSION_MAJOR, LURVO_VERSION_MINOR, LURVO_VERSION_PATCH)
// The version as one integer for #if: major * 10000 + minor * 100 + patch, 20000 for 2.0.0
// (minor and patch stay below 100).
#define LURVO_VERSION_NUMBER \
    (LURVO_VERSION_MAJOR * 10000 + LURVO_VERSION_MINOR * 100 + LURVO_VERSION_PATCH)

LURVO_BEGIN_NAMESPACE

struct Version {
    int major;
    int minor;
    int patch;
    const char* text;  // "2.0.0", static storage
};

// The version of the library this program runs with (the shared library may be newer than the
// headers). Example: library_version().text is "2.0.0".
LURVO_API Version library_version() noexcept;

LURVO_END_NAMESPACE
