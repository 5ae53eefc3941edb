# lurvo/lurvo_c.h compiled alone with a use of it, warnings as errors: as C99 and C11 by the C
# compiler and as C++98, C++11 and C++20 by the C++ compiler (its declarations extern "C").
#
#   cmake -DC_COMPILER=cc -DCXX_COMPILER=c++ -DINCLUDE_DIR=include -DWORK_DIR=dir \
#     -P header_compiles_alone.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
set(use [=[
#include <lurvo/lurvo_c.h>
int use(void);
int use(void) {
    char text[LURVO_MAX_COORDINATE_LENGTH + 1];
    char unit[LURVO_MAX_UNIT_COORDINATE_LENGTH + 1];
    lurvo_polygon_header header;
    header.east_limit = LURVO_FIRST_EAST_LIMIT;
    return (int)lurvo_format_coordinate(0.5, text, sizeof text) +
           (int)lurvo_format_coordinate(0.5, unit, sizeof unit) + header.east_limit +
           lurvo_to_unit_vectors((const int32_t*)0, (const int32_t*)0, 0, 0,
                                 LURVO_FIRST_EAST_LIMIT, (double*)0) +
           lurvo_convert_file("a.b", "a.xml", (lurvo_error*)0);
}
]=])
file(WRITE ${WORK_DIR}/use.c "${use}")
file(WRITE ${WORK_DIR}/use.cpp "${use}")
foreach(check "C_COMPILER;c99;use.c" "C_COMPILER;c11;use.c" "CXX_COMPILER;c++98;use.cpp"
    "CXX_COMPILER;c++11;use.cpp" "CXX_COMPILER;c++20;use.cpp")
  list(GET check 0 compiler)
  list(GET check 1 standard)
  list(GET check 2 source)
  execute_process(
    COMMAND ${${compiler}} -std=${standard} -Wall -Wextra -pedantic -Werror -fsyntax-only
      -I${INCLUDE_DIR} ${WORK_DIR}/${source}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lurvo/lurvo_c.h in ${standard}:\n${errors}")
  endif()
  message(STATUS "lurvo/lurvo_c.h compiles alone in ${standard}")
endforeach()
