# Installation and the packages that cpack makes from it, included when LURVO_INSTALL is on (by
# default in the top-level project only: a project that includes lurvo by add_subdirectory
# chooses, and then gets the library's rules, and the program's where it builds the program;
# the packages are the top-level project's alone). On POSIX systems the GNU layout (the
# program in bin/, its manual page in share/man/man1/, the documents in share/doc/, the library
# in lib/ or the distribution's multiarch directory, its headers in include/lurvo/, its CMake
# package and pkg-config file beside it), as three .deb packages and one .tar.gz; on Windows a
# .zip release archive with lurvo.exe, the manual page as text, the README with its docs/ and the
# licence side by side, and a developer archive with the library.
#
# Every file belongs to one of three components, which are the Debian packages:
#   program      lurvo: the program, its manual page, its documents and the samples
#   runtime      liblurvo2: the shared library (only in a shared build)
#   development  liblurvo-dev: the headers, the link liblurvo.so, the static library, the CMake
#                package and the pkg-config file
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(lurvo_man_page ${CMAKE_CURRENT_SOURCE_DIR}/docs/lurvo.1)
find_program(LURVO_GROFF groff)

# The project has no mail address or web site to name yet: the default maintainer's address
# lies in the .invalid domain, which never reaches anyone, and without a home page the
# packages name none. Whoever publishes packages sets both.
set(LURVO_PACKAGE_MAINTAINER "The lurvo developers <maintainers@lurvo.invalid>" CACHE STRING
  "Maintainer named in the packages, as \"Name <address>\"")
set(LURVO_PACKAGE_HOMEPAGE "" CACHE STRING "Home page named in the packages (none when empty)")

find_program(LURVO_GZIP gzip)
set(lurvo_runtime_package liblurvo${LURVO_SOVERSION})

# `source` compressed as build/gzipped/`name`.gz, as Debian installs manual pages and
# changelogs, made at build time; -n keeps the name and time out, so the same file always gives
# the same bytes. Sets `result` to the file to install, the source itself where there is no
# gzip (installed then under `name`).
function(lurvo_gzipped source name result)
  if(NOT LURVO_GZIP)
    set(${result} ${source} PARENT_SCOPE)
    return()
  endif()
  set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(
    OUTPUT ${gzipped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gzipped
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}
    COMMAND ${LURVO_GZIP} -9 -n -f ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(lurvo_gzipped_${name} ALL DEPENDS ${gzipped})
  set(${result} ${gzipped} PARENT_SCOPE)
endfunction()

# Installs a file made by lurvo_gzipped under `name`.gz (or `name` without gzip).
function(lurvo_install_gzipped file name destination component)
  if(LURVO_GZIP)
    install(FILES ${file} DESTINATION ${destination} COMPONENT ${component})
  else()
    install(FILES ${file} DESTINATION ${destination} RENAME ${name} COMPONENT ${component})
  endif()
endfunction()

# The library and its developer files. On Windows the DLL goes to bin/ and its import library
# to lib/, as the toolchains' own packages lay them out. Debian wants a shared library not
# executable: it is loaded, never run.
set(lurvo_library_targets lurvo_library)
if(BUILD_SHARED_LIBS)
  list(APPEND lurvo_library_targets lurvo_static)
endif()
install(TARGETS ${lurvo_library_targets} EXPORT lurvoTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY include/lurvo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.h")

# The static library is C++: a program linked by the C compiler (a C program of the C interface,
# lurvo/lurvo_c.h) needs the C++ runtime, named here and in the CMake package. They are the
# libraries the C++ compiler links that a C compiler does not: libstdc++ and libm (which
# libstdc++ itself calls) with GCC and with clang on Debian, libc++ and libc++abi with clang's
# own library. lurvo's code calls no function of libm.
set(lurvo_cxx_runtime)
foreach(library IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
  if(library MATCHES "^(stdc\\+\\+|c\\+\\+|c\\+\\+abi|supc\\+\\+|m)$"
      AND NOT library IN_LIST lurvo_cxx_runtime)
    list(APPEND lurvo_cxx_runtime ${library})
  endif()
endforeach()

# The CMake package, found by find_package(lurvo 2 CONFIG REQUIRED): any 2.x satisfies a
# request for 2, since the major version names the interface (version.h). Beside the library,
# as its targets name the architecture's files.
set(lurvo_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/lurvo)
install(EXPORT lurvoTargets NAMESPACE lurvo:: DESTINATION ${lurvo_cmake_dir}
  COMPONENT development)
configure_package_config_file(cmake/lurvoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/package/lurvoConfig.cmake INSTALL_DESTINATION ${lurvo_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/package/lurvoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/lurvoConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/package/lurvoConfigVersion.cmake
  DESTINATION ${lurvo_cmake_dir} COMPONENT development)

# The pkg-config file. Installed into a prefix (cmake --install, the .deb's /usr) it names that
# prefix as it is, which is what pkg-config --variable=prefix should say of a distribution's
# file. In the archives (the .tar.gz, the Windows .zip files), which cpack installs at the root
# of a tree that is unpacked anywhere, the prefix is found from the file's own place
# (pkg-config's pcfiledir) instead. Chosen when the files are installed, since the prefix may
# be given only then. The static library needs no library of the system's beyond the C++
# runtime (it calls no function of the C library's mathematics): a C program's link needs that.
set(lurvo_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(lurvo_pc_relative_prefix "")
else()
  file(RELATIVE_PATH lurvo_pc_up /prefix/${lurvo_pkgconfig_dir} /prefix)
  string(REGEX REPLACE "/$" "" lurvo_pc_up "${lurvo_pc_up}")
  set(lurvo_pc_relative_prefix "\\\${pcfiledir}/${lurvo_pc_up}")  # escaped for the script
endif()
list(TRANSFORM lurvo_cxx_runtime PREPEND "-l" OUTPUT_VARIABLE lurvo_pc_libs_private)
list(JOIN lurvo_pc_libs_private " " lurvo_pc_libs_private)
set(lurvo_pc_prefix "@lurvo_pc_prefix@")  # left for the install script to fill in
configure_file(cmake/lurvo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/package/lurvo.pc.in @ONLY)
configure_file(cmake/install_pkgconfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/package/install_pkgconfig.cmake @ONLY)
install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/package/install_pkgconfig.cmake
  COMPONENT development)

# The program, its manual page and documents: where this project builds the program.
if(TARGET lurvo)
  if(WIN32)
    # No link time in the program's header, so that the same sources give the same lurvo.exe,
    # and cpack under SOURCE_DATE_EPOCH the same archive.
    if(MINGW)
      target_link_options(lurvo PRIVATE LINKER:--no-insert-timestamp)
      if(BUILD_SHARED_LIBS)
        target_link_options(lurvo_library PRIVATE LINKER:--no-insert-timestamp)
      endif()
    endif()
    install(TARGETS lurvo RUNTIME DESTINATION . COMPONENT program)
    install(FILES README.md LICENSE DESTINATION . COMPONENT program)
    install(FILES README.md LICENSE DESTINATION . COMPONENT development)
    # The pages and pictures the README links, beside it as in the sources.
    file(GLOB lurvo_doc_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md
      ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.svg ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.png)
    install(FILES ${lurvo_doc_pages} DESTINATION docs COMPONENT program)
    install(FILES ${lurvo_doc_pages} DESTINATION docs COMPONENT development)
    # The manual page as text, made at build time by the host's groff (the cross build finds
    # the build machine's programs).
    if(LURVO_GROFF)
      set(lurvo_man_text ${CMAKE_CURRENT_BINARY_DIR}/lurvo.txt)
      add_custom_command(
        OUTPUT ${lurvo_man_text}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${LURVO_GROFF} -DMAN_PAGE=${lurvo_man_page}
          -DTEXT=${lurvo_man_text} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page_as_text.cmake
        DEPENDS ${lurvo_man_page} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page_as_text.cmake
        VERBATIM)
      add_custom_target(lurvo_man_text ALL DEPENDS ${lurvo_man_text})
      install(FILES ${lurvo_man_text} DESTINATION . COMPONENT program)
    else()
      message(STATUS "groff not found: the release archive has no lurvo.txt")
    endif()
  else()
    install(TARGETS lurvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
    lurvo_gzipped(${lurvo_man_page} lurvo.1 lurvo_man_page_file)
    lurvo_install_gzipped(${lurvo_man_page_file} lurvo.1 ${CMAKE_INSTALL_MANDIR}/man1 program)
    # Each package's documents in share/doc/PACKAGE/, as Debian wants them: the licences in the
    # machine-readable form that Debian reads and the changelog of the native package in every
    # one; the README with the pages and pictures it links (docs/), and the sample shoreline
    # files for a first try with the program.
    lurvo_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog changelog lurvo_changelog)
    set(lurvo_doc_packages program lurvo development liblurvo-dev)
    if(BUILD_SHARED_LIBS)
      list(APPEND lurvo_doc_packages runtime ${lurvo_runtime_package})
    endif()
    while(lurvo_doc_packages)
      list(POP_FRONT lurvo_doc_packages component package)
      set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
      install(FILES cmake/debian/copyright DESTINATION ${doc_dir} COMPONENT ${component})
      lurvo_install_gzipped(${lurvo_changelog} changelog ${doc_dir} ${component})
    endwhile()
    install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
    file(GLOB lurvo_doc_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md
      ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.svg ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.png)
    install(FILES ${lurvo_doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT program)
    install(FILES data/land-110m.b data/land-50m.b data/synthetic_islands.b
      DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT program)
  endif()
endif()

# The packages are the top-level project's: CPack's settings would be a parent project's own.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME lurvo)
set(CPACK_PACKAGE_VENDOR "The lurvo developers")
set(CPACK_PACKAGE_CONTACT "${LURVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converts binary shoreline files to unit-sphere XML documents")
# Debian shows the description in lines of at most 80 columns, one space in front of each.
set(lurvo_description_text
  "lurvo reads a shoreline file (binary polygons, big-endian longitudes and\n\
latitudes in millionths of a degree) and writes output.xml, every vertex a\n\
point on the unit sphere with five decimals, byte for byte the same on every\n\
platform. It streams in constant memory and reports every read or write\n\
failure instead of leaving a half-written document behind.")
set(CPACK_PACKAGE_DESCRIPTION "${lurvo_description_text}")
if(LURVO_PACKAGE_HOMEPAGE)
  set(CPACK_PACKAGE_HOMEPAGE_URL "${LURVO_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Two archives from one build: the release archive, lurvo.exe alone with its manual page,
  # as a user of the program wants it; and the developer archive (-dev), the library with its
  # headers, CMake package and pkg-config file in bin/, lib/ and include/, which a program of
  # one's own links. lurvo.exe links the static library, so it needs nothing from the second.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_RUNTIME_GROUP developer)
  set(CPACK_COMPONENT_DEVELOPMENT_GROUP developer)
  set(lurvo_archive_name ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_ARCHIVE_PROGRAM_FILE_NAME ${lurvo_archive_name})
  set(CPACK_ARCHIVE_DEVELOPER_FILE_NAME ${lurvo_archive_name}-dev)
  if(BUILD_SHARED_LIBS)
    set(CPACK_COMPONENTS_ALL program runtime development)
  else()
    set(CPACK_COMPONENTS_ALL program development)
  endif()
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR "DEB;TGZ")
# The .tar.gz holds every component; the .deb packages are one per component.
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(BUILD_SHARED_LIBS)
  set(CPACK_COMPONENTS_ALL program runtime development)
else()
  set(CPACK_COMPONENTS_ALL program development)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE lurvo)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package's version as cpack writes it, with the Debian revision when one is set: what
# dpkg-gencontrol would substitute for ${binary:Version}, which cpack does not know.
set(lurvo_deb_version ${PROJECT_VERSION})
if(CPACK_DEBIAN_PACKAGE_RELEASE)
  string(APPEND lurvo_deb_version "-${CPACK_DEBIAN_PACKAGE_RELEASE}")
endif()

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME lurvo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "converts binary shoreline files to unit-sphere XML documents\n${lurvo_description_text}")

# The shared library, with what dpkg needs of it: the shlibs file, by which the packages of
# programs linked to liblurvo.so.2 depend on liblurvo2 of at least the version whose interface
# they were built with (a patch release changes none: version.h), and a trigger of ldconfig in
# place of maintainer scripts.
set(lurvo_shlibs_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)
set(lurvo_shlibs_line
  "liblurvo ${LURVO_SOVERSION} ${lurvo_runtime_package} (>= ${lurvo_shlibs_version})")
set(lurvo_control_dir ${CMAKE_CURRENT_BINARY_DIR}/package/debian)
file(WRITE ${lurvo_control_dir}/shlibs "${lurvo_shlibs_line}\n")
file(WRITE ${lurvo_control_dir}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${lurvo_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${lurvo_control_dir}/shlibs ${lurvo_control_dir}/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "library converting shoreline files to unit-sphere XML
The lurvo library reads shoreline files (binary polygons, big-endian longitudes
and latitudes in millionths of a degree) and writes XML documents, every vertex
a point on the unit sphere with five decimals, byte for byte the same on every
platform: a whole file in one call, or record by record with its reader, its
geometry, its number format and its document writer.
.
This package contains the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblurvo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
if(BUILD_SHARED_LIBS)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${lurvo_runtime_package} (= ${lurvo_deb_version})")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "library converting shoreline files to unit-sphere XML - development files
The lurvo library reads shoreline files (binary polygons, big-endian longitudes
and latitudes in millionths of a degree) and writes XML documents, every vertex
a point on the unit sphere with five decimals, byte for byte the same on every
platform.
.
This package contains the C++20 headers, the static library, the CMake package
(find_package(lurvo 2 CONFIG REQUIRED)) and the pkg-config file.")

# The packages' dependencies on the C and C++ runtime libraries (and the program's on
# liblurvo2), found by dpkg-shlibdeps (dpkg-dev) when cpack runs, from the built files
# (cmake/debian/cpack_project_config.cmake); otherwise named by hand. cpack's own call of
# dpkg-shlibdeps is not used: it would give liblurvo2 maintainer scripts that run ldconfig.
find_program(LURVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BUILD_SHARED_LIBS)
  set(lurvo_library_file $<TARGET_FILE:lurvo_library>)
else()
  set(lurvo_library_file "")
endif()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/package/CPackProjectConfig.cmake CONTENT "\
set(LURVO_DPKG_SHLIBDEPS \"${LURVO_DPKG_SHLIBDEPS}\")
set(LURVO_SHLIBS_LINE \"${lurvo_shlibs_line}\")
set(LURVO_PROGRAM_FILE \"$<TARGET_FILE:lurvo>\")
set(LURVO_LIBRARY_FILE \"${lurvo_library_file}\")
set(LURVO_DEPENDENCIES_DIR \"${CMAKE_CURRENT_BINARY_DIR}/package/dependencies\")
include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/cpack_project_config.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/package/CPackProjectConfig.cmake)
include(CPack)
