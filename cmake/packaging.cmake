# Installation (GNU layout: the program in bin/, its manual page in share/man/man1/) and the
# packages that cpack makes from it: a .deb and a .tar.gz.
include(GNUInstallDirs)

install(TARGETS lurvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT WIN32)
  # Debian installs manual pages compressed; -n keeps the name and time out, so the same page
  # always gives the same bytes.
  find_program(LURVO_GZIP gzip)
  set(lurvo_man_page ${CMAKE_CURRENT_SOURCE_DIR}/docs/lurvo.1)
  if(LURVO_GZIP)
    add_custom_command(
      OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/lurvo.1.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${lurvo_man_page} lurvo.1
      COMMAND ${LURVO_GZIP} -9 -n -f lurvo.1
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DEPENDS ${lurvo_man_page}
      VERBATIM)
    add_custom_target(lurvo_man_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/lurvo.1.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lurvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${lurvo_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME lurvo)
set(CPACK_PACKAGE_VENDOR "The lurvo project")
set(CPACK_PACKAGE_CONTACT "lurvo maintainers <maintainers@lurvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Converts binary shoreline files to unit-sphere XML documents")
set(CPACK_PACKAGE_DESCRIPTION
  "lurvo reads a shoreline file (binary polygons, big-endian longitudes and latitudes in\n\
millionths of a degree) and writes output.xml, every vertex a point on the unit sphere with\n\
five decimals, byte for byte the same on every platform.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://lurvo.invalid/")
set(CPACK_GENERATOR "DEB;TGZ")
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
find_program(LURVO_GROFF groff)
if(LURVO_WITH_TESTS AND LURVO_GROFF AND NOT CMAKE_HOST_WIN32)
  # groff's status stays 0 after a warning, so the test fails on any output at all.
  set(lurvo_quiet_groff [=[
warnings=$("$0" -man -ww -z "$1" 2>&1) && [ -z "$warnings" ] || { printf '%s
' "$warnings"; exit 1; }
]=])
  add_test(NAME docs.man_page_formats_without_warnings
    COMMAND sh -c "${lurvo_quiet_groff}" ${LURVO_GROFF} ${CMAKE_CURRENT_SOURCE_DIR}/docs/lurvo.1)
endif()
