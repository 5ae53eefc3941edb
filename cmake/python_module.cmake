# The Python module lurvo._lurvo (python/): ON requires an interpreter with its headers,
# pybind11 and NumPy; AUTO builds it when they are all found; OFF leaves it out. The interpreter
# is LURVO_PYTHON_EXECUTABLE, by default Debian's /usr/bin/python3, which has the Debian
# packages python3-pybind11 and python3-numpy (another python3 on the PATH, a pyenv one say,
# usually has neither). AUTO also leaves the module out of builds that no interpreter of this
# machine can load: cross builds, sanitizer and fuzzer builds.
# OFF by default in a project that includes lurvo by add_subdirectory.
if(PROJECT_IS_TOP_LEVEL)
  set(lurvo_python_by_default AUTO)
else()
  set(lurvo_python_by_default OFF)
endif()
set(LURVO_BUILD_PYTHON ${lurvo_python_by_default} CACHE STRING
  "Build the Python module: ON (Python, pybind11 and NumPy required), AUTO (when found), OFF")
set_property(CACHE LURVO_BUILD_PYTHON PROPERTY STRINGS ON AUTO OFF)
if(EXISTS /usr/bin/python3)
  set(lurvo_default_python /usr/bin/python3)
else()
  find_program(lurvo_default_python NAMES python3 python)
endif()
set(LURVO_PYTHON_EXECUTABLE "${lurvo_default_python}" CACHE FILEPATH
  "The Python interpreter the module is built for and its tests run with")

set(LURVO_WITH_PYTHON OFF)
string(TOUPPER "${LURVO_BUILD_PYTHON}" lurvo_build_python)

# Sets lurvo_python_missing to what is missing, empty when nothing is, and lurvo_python_hint to
# what would bring it; finds pybind11 and the interpreter's headers.
macro(lurvo_find_python_module_tools)
  set(lurvo_python_missing "")
  set(lurvo_python_hint " Debian: apt-get install python3-dev python3-pybind11 python3-numpy;")
  if(CMAKE_CROSSCOMPILING OR WIN32)
    set(lurvo_python_missing "a native POSIX build")
    set(lurvo_python_hint "")
  elseif(LURVO_SANITIZE OR LURVO_FUZZ)
    set(lurvo_python_missing "a build without sanitizers or fuzzing")
    set(lurvo_python_hint "")
  elseif(NOT LURVO_PYTHON_EXECUTABLE OR NOT EXISTS "${LURVO_PYTHON_EXECUTABLE}")
    set(lurvo_python_missing "a Python 3 interpreter (LURVO_PYTHON_EXECUTABLE)")
  else()
    execute_process(
      COMMAND "${LURVO_PYTHON_EXECUTABLE}" -c "import numpy, pybind11; print(pybind11.get_cmake_dir())"
      OUTPUT_VARIABLE lurvo_pybind11_dir OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE lurvo_python_probe ERROR_QUIET)
    if(NOT lurvo_python_probe EQUAL 0)
      set(lurvo_python_missing "pybind11 and NumPy for ${LURVO_PYTHON_EXECUTABLE}")
    else()
      set(Python_EXECUTABLE "${LURVO_PYTHON_EXECUTABLE}")
      find_package(Python 3.9 COMPONENTS Interpreter Development.Module QUIET)
      if(NOT Python_Development.Module_FOUND)
        set(lurvo_python_missing "the headers of ${LURVO_PYTHON_EXECUTABLE} (Debian: python3-dev)")
      else()
        set(PYBIND11_FINDPYTHON ON)
        find_package(pybind11 CONFIG QUIET PATHS "${lurvo_pybind11_dir}" NO_DEFAULT_PATH)
        if(NOT pybind11_FOUND)
          set(lurvo_python_missing "pybind11's CMake files in ${lurvo_pybind11_dir}")
        endif()
      endif()
    endif()
  endif()
endmacro()

if(lurvo_build_python STREQUAL "AUTO" OR LURVO_BUILD_PYTHON)
  lurvo_find_python_module_tools()
  if(lurvo_python_missing STREQUAL "")
    set(LURVO_WITH_PYTHON ON)
    message(STATUS "Python module: built for ${LURVO_PYTHON_EXECUTABLE} "
      "(Python ${Python_VERSION}, pybind11 ${pybind11_VERSION})")
  elseif(lurvo_build_python STREQUAL "AUTO")
    message(NOTICE "Python module left out: it needs ${lurvo_python_missing}."
      "${lurvo_python_hint} -DLURVO_BUILD_PYTHON=ON makes it required.")
    # No semicolon in an entry: CMake would split it in two.
    string(REGEX REPLACE "^ *(.*);$" ", \\1" lurvo_python_hint "${lurvo_python_hint}")
    set_property(GLOBAL APPEND PROPERTY LURVO_LEFT_OUT_SUITES
      "the Python module and its tests (they need ${lurvo_python_missing}${lurvo_python_hint})")
  else()
    message(FATAL_ERROR "LURVO_BUILD_PYTHON=ON, but the Python module needs "
      "${lurvo_python_missing}.")
  endif()
endif()

if(LURVO_WITH_PYTHON)
  add_subdirectory(python)
  # Its tests need the command-line tests' read fault shim, a POSIX test of the build.
  if(LURVO_WITH_TESTS AND NOT WIN32)
    add_subdirectory(tests/python_module)
  endif()
endif()
