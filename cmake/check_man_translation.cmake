# Checks that the Japanese man pages are up to date: po4a, run on a copy of
# doc/*.1 and po/man/, must translate every paragraph of the English pages
# and leave po/man/*.po, the template and doc/ja/*.1 as they are in the tree
# (but for the date the template was made).
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... [-DPO4A=/usr/bin/po4a] -P check_man_translation.cmake
#
# Without po4a it says SKIPPED and passes.

if(NOT PO4A)
  find_program(PO4A po4a)
endif()
if(NOT PO4A)
  message(STATUS "SKIPPED: po4a is not installed (Debian's po4a)")
  return()
endif()

set(update "cmake --build BUILD --target update-man-pages")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/doc/ja ${WORK_DIR}/po)
file(GLOB pages RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/doc/*.1)
file(GLOB translated RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/doc/ja/*.1)
foreach(page IN LISTS pages)
  file(COPY ${SOURCE_DIR}/${page} DESTINATION ${WORK_DIR}/doc)
endforeach()
file(COPY ${SOURCE_DIR}/po/man DESTINATION ${WORK_DIR}/po)

execute_process(COMMAND ${PO4A} --no-backups po/man/po4a.cfg
                WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "po4a po/man/po4a.cfg: ${result}\n${output}")
endif()
if(output MATCHES "Discard ([^\n]+)")
  message(FATAL_ERROR "English text of the man pages has no Japanese translation yet: ${CMAKE_MATCH_1}\n"
                      "Run ${update}, then translate what is new or fuzzy in po/man/ja.po and run it again.")
endif()

# A file's text without the date a template was made.
function(read_dated file variable)
  file(READ ${file} text)
  string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

file(GLOB made RELATIVE ${WORK_DIR} ${WORK_DIR}/doc/ja/*.1 ${WORK_DIR}/po/man/*.po ${WORK_DIR}/po/man/*.pot)
file(GLOB kept RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/doc/ja/*.1 ${SOURCE_DIR}/po/man/*.po ${SOURCE_DIR}/po/man/*.pot)
list(SORT made)
list(SORT kept)
if(NOT made STREQUAL kept)
  message(FATAL_ERROR "po4a makes ${made}, the tree holds ${kept}: run ${update}")
endif()
foreach(file IN LISTS made)
  read_dated(${WORK_DIR}/${file} new)
  read_dated(${SOURCE_DIR}/${file} old)
  if(NOT new STREQUAL old)
    message(FATAL_ERROR "${file} is not what po4a makes of doc/ and po/man/: run ${update}")
  endif()
endforeach()
