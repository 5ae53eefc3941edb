# Read by cpack for each generator, once the build is done (packaging.cmake generates the file
# that sets the LURVO_ variables and includes this one). For the .deb packages: the Depends of
# the program and of the shared library, from dpkg-shlibdeps on the built files, and each
# package's own synopsis.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# cpack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of every component's description
# unless it is cpack's default; each component's description here starts with its own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")

# Without dpkg-shlibdeps, the runtime libraries by name.
if(NOT LURVO_DPKG_SHLIBDEPS)
  if(LURVO_LIBRARY_FILE)
    string(REGEX REPLACE "^liblurvo [0-9]+ ([^ ]+).*" "\\1" runtime_package "${LURVO_SHLIBS_LINE}")
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libc6, libstdc++6, ${runtime_package}")
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libstdc++6")
  else()
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()
  return()
endif()

# dpkg-shlibdeps works in a directory that looks like a Debian source tree: debian/control
# (empty will do) and debian/shlibs.local, which tells it the package of liblurvo.so.2 before
# that package exists.
file(REMOVE_RECURSE "${LURVO_DEPENDENCIES_DIR}")
file(WRITE "${LURVO_DEPENDENCIES_DIR}/debian/control" "")
file(WRITE "${LURVO_DEPENDENCIES_DIR}/debian/shlibs.local" "${LURVO_SHLIBS_LINE}\n")

function(lurvo_shlibdeps binary result)
  set(search_dirs "")
  if(LURVO_LIBRARY_FILE)
    get_filename_component(library_dir "${LURVO_LIBRARY_FILE}" DIRECTORY)
    set(search_dirs "-l${library_dir}")
  endif()
  execute_process(
    COMMAND "${LURVO_DPKG_SHLIBDEPS}" -O ${search_dirs} "${binary}"
    WORKING_DIRECTORY "${LURVO_DEPENDENCIES_DIR}"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${binary}:\n${errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" depends "${output}")
  set(${result} "${depends}" PARENT_SCOPE)
endfunction()

lurvo_shlibdeps("${LURVO_PROGRAM_FILE}" CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS)
if(LURVO_LIBRARY_FILE)
  lurvo_shlibdeps("${LURVO_LIBRARY_FILE}" CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS)
endif()
message(STATUS "lurvo depends on: ${CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS}")
if(LURVO_LIBRARY_FILE)
  message(STATUS "liblurvo depends on: ${CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS}")
endif()
