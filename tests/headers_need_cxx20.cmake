# Each public C++ header compiled alone: in C++17 mode the compiler's first error must be the
# headers' own reason (not one from deep inside <span> or a concept), and in C++20 mode the
# header must compile by itself.
#
#   cmake -DCOMPILER=c++ -DINCLUDE_DIR=include -DWORK_DIR=dir -P headers_need_cxx20.cmake
file(GLOB headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/lurvo/*.h)
# The C interface's header is C, and C++ of any version (c_interface/header_compiles_alone.cmake).
list(REMOVE_ITEM headers lurvo/lurvo_c.h)
if(NOT headers)
  message(FATAL_ERROR "no headers in ${INCLUDE_DIR}/lurvo")
endif()
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(header ${headers})
  file(WRITE ${WORK_DIR}/check.cpp "#include <${header}>\n")
  foreach(standard 17 20)
    execute_process(
      COMMAND ${COMPILER} -std=c++${standard} -fsyntax-only -I${INCLUDE_DIR}
        ${WORK_DIR}/check.cpp
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(standard EQUAL 20 AND NOT status EQUAL 0)
      message(FATAL_ERROR "${header} does not compile alone in C++20:\n${errors}")
    endif()
    if(standard EQUAL 17)
      string(REGEX MATCH "error[^\n]*" first_error "${errors}")
      if(status EQUAL 0 OR NOT first_error MATCHES "lurvo's headers need C\\+\\+20")
        message(FATAL_ERROR "${header} in C++17: not the headers' own reason first:\n${errors}")
      endif()
    endif()
  endforeach()
  message(STATUS "${header}: C++17 stops with \"${first_error}\"")
endforeach()
