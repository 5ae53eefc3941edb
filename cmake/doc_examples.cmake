# The examples of the documents (README.md and docs/*.md) taken out into files, so that what
# the documents show is what the tests compile and CI runs. An example is a fenced block whose
# opening fence follows, on the next line, a comment that names it:
#
#   <!-- example coast.cpp -->
#   ```cpp
#   ...
#   ```
#
# A name is found in exactly one document, and the block holds no backtick (so that its end is
# the first fence after it). tests/tools/test_documents.py holds every block of the documents to
# these rules and to being run somewhere.
#
# In a CMake project, after include(cmake/doc_examples.cmake):
#   lurvo_doc_example(coast.cpp ${CMAKE_CURRENT_BINARY_DIR}/examples/coast.cpp)
# which also configures again when a document changes. From a shell:
#   cmake -DEXAMPLE=coast.cpp -DOUTPUT=FILE -P cmake/doc_examples.cmake
set(lurvo_doc_examples_root "${CMAKE_CURRENT_LIST_DIR}/..")

# Sets `text_var` to the example `name`'s text and `document_var` to the document it is in;
# stops with an error when no document or more than one names it.
function(lurvo_find_doc_example name text_var document_var)
  file(GLOB documents "${lurvo_doc_examples_root}/docs/*.md")
  list(PREPEND documents "${lurvo_doc_examples_root}/README.md")
  set(marker "<!-- example ${name} -->\n")
  set(found "")
  foreach(document ${documents})
    file(READ "${document}" content)
    string(FIND "${content}" "${marker}" at)
    if(at EQUAL -1)
      continue()
    endif()
    string(FIND "${content}" "${marker}" last REVERSE)
    if(NOT found STREQUAL "" OR NOT at EQUAL last)
      message(FATAL_ERROR "the example ${name} is named more than once (${found} ${document})")
    endif()
    string(LENGTH "${marker}" marker_length)
    math(EXPR at "${at} + ${marker_length}")
    string(SUBSTRING "${content}" ${at} -1 rest)
    if(NOT rest MATCHES "^```[a-z]*\n([^`]*)```")
      message(FATAL_ERROR "${document}: the example ${name} is not a fenced block without "
        "backticks on the line after its name")
    endif()
    set(text "${CMAKE_MATCH_1}")
    set(found "${document}")
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "no document names the example ${name} (<!-- example ${name} -->)")
  endif()
  set(${text_var} "${text}" PARENT_SCOPE)
  set(${document_var} "${found}" PARENT_SCOPE)
endfunction()

# Writes the example `name` into `output`, and configures again when its document changes.
function(lurvo_doc_example name output)
  lurvo_find_doc_example(${name} text document)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${document}")
  # Written only when it changed, so that configuring again rebuilds nothing.
  set(old "")
  if(EXISTS "${output}")
    file(READ "${output}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${output}" "${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED EXAMPLE OR NOT DEFINED OUTPUT)
    message(FATAL_ERROR "usage: cmake -DEXAMPLE=NAME -DOUTPUT=FILE -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  lurvo_find_doc_example(${EXAMPLE} text document)
  file(WRITE "${OUTPUT}" "${text}")
endif()
