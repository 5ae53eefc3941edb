# Installation and the packages that cpack makes from it. On POSIX systems the GNU layout (the
# program in bin/, its manual page in share/man/man1/, the documents in share/doc/lurvo/), as
# a .deb and a .tar.gz; on Windows a .zip release archive with lurvo.exe, the manual page as
# text, the README and the licence side by side.
include(GNUInstallDirs)

# The project has no mail address or web site to name yet: the default maintainer's address
# lies in the .invalid domain, which never reaches anyone, and without a home page the
# packages name none. Whoever publishes packages sets both.
set(LURVO_PACKAGE_MAINTAINER "The lurvo developers <maintainers@lurvo.invalid>" CACHE STRING
  "Maintainer named in the packages, as \"Name <address>\"")
set(LURVO_PACKAGE_HOMEPAGE "" CACHE STRING "Home page named in the packages (none when empty)")

set(lurvo_man_page ${CMAKE_CURRENT_SOURCE_DIR}/docs/lurvo.1)
find_program(LURVO_GROFF groff)
find_program(LURVO_GZIP gzip)

# Installs `source` compressed as `name`.gz in `destination`, as Debian installs manual pages
# and changelogs; -n keeps the name and time out, so the same file always gives the same
# bytes. Installs it uncompressed where there is no gzip.
function(lurvo_install_gzipped source name destination)
  if(LURVO_GZIP)
    set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}.gz)
    add_custom_command(
      OUTPUT ${gzipped}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gzipped
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}
      COMMAND ${LURVO_GZIP} -9 -n -f ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}
      DEPENDS ${source}
      VERBATIM)
    add_custom_target(lurvo_gzipped_${name} ALL DEPENDS ${gzipped})
    install(FILES ${gzipped} DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

if(WIN32)
  # No link time in the program's header, so that the same sources give the same lurvo.exe,
  # and cpack under SOURCE_DATE_EPOCH the same archive.
  if(MINGW)
    target_link_options(lurvo PRIVATE LINKER:--no-insert-timestamp)
  endif()
  install(TARGETS lurvo RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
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
    install(FILES ${lurvo_man_text} DESTINATION .)
  else()
    message(STATUS "groff not found: the release archive has no lurvo.txt")
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  install(TARGETS lurvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  lurvo_install_gzipped(${lurvo_man_page} lurvo.1 ${CMAKE_INSTALL_MANDIR}/man1)
  # The licences in the machine-readable form that Debian reads, the changelog of the native
  # package, and the sample shoreline files for a first try.
  install(FILES README.md cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  lurvo_install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog changelog
    ${CMAKE_INSTALL_DOCDIR})
  install(FILES data/land-110m.b data/land-50m.b data/synthetic_islands.b
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  set(CPACK_GENERATOR "DEB;TGZ")
endif()

set(CPACK_PACKAGE_NAME lurvo)
set(CPACK_PACKAGE_VENDOR "The lurvo developers")
set(CPACK_PACKAGE_CONTACT "${LURVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converts binary shoreline files to unit-sphere XML documents")
# Debian shows the description in lines of at most 80 columns, one space in front of each.
set(CPACK_PACKAGE_DESCRIPTION
  "lurvo reads a shoreline file (binary polygons, big-endian longitudes and\n\
latitudes in millionths of a degree) and writes output.xml, every vertex a\n\
point on the unit sphere with five decimals, byte for byte the same on every\n\
platform. It streams in constant memory and reports every read or write\n\
failure instead of leaving a half-written document behind.")
if(LURVO_PACKAGE_HOMEPAGE)
  set(CPACK_PACKAGE_HOMEPAGE_URL "${LURVO_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The C and C++ runtime libraries the program links against, found by dpkg-shlibdeps when it
# is there (dpkg-dev); otherwise named by hand.
find_program(LURVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LURVO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
include(CPack)

# The manual page must format without a single warning, as man shows it.
if(LURVO_WITH_TESTS AND LURVO_GROFF AND NOT CMAKE_HOST_WIN32)
  # groff's status stays 0 after a warning, so the test fails on any output at all.
  set(lurvo_quiet_groff [=[
warnings=$("$0" -man -ww -z "$1" 2>&1) && [ -z "$warnings" ] || { printf '%s
' "$warnings"; exit 1; }
]=])
  add_test(NAME docs.man_page_formats_without_warnings
    COMMAND sh -c "${lurvo_quiet_groff}" ${LURVO_GROFF} ${CMAKE_CURRENT_SOURCE_DIR}/docs/lurvo.1)
endif()
