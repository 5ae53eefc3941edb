# The manual page as plain text for systems without man: run as
#   cmake -DGROFF=... -DMAN_PAGE=docs/lurvo.1 -DTEXT=lurvo.txt -P man_page_as_text.cmake
# ASCII on one continuous page, without overstriking for bold or underline, so that it reads
# the same in any editor; the page alone decides the bytes, so every build gives the same text.
execute_process(
  COMMAND "${GROFF}" -man -Tascii -rcR=1 -P-c -P-b -P-u "${MAN_PAGE}"
  OUTPUT_FILE "${TEXT}"
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE "${TEXT}")
  message(FATAL_ERROR "groff could not format ${MAN_PAGE} (status ${status}): ${warnings}")
endif()
