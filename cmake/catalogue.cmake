# The message catalogue's upkeep, with GNU gettext's tools:
#
#   cmake -DSOURCE_DIR=... -DMODE=update -P catalogue.cmake
#       makes po/d88cut.pot from the sources (xgettext) and merges it into
#       po/ja.po (msgmerge), where new and changed messages then wait for a
#       translation
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DMODE=check -P catalogue.cmake
#       fails unless po/d88cut.pot is what the sources make and po/ja.po
#       translates every message of it and no other
#
# The messages are the arguments of Tr, TrPlural and TrNoop (console/messages.h)
# in src/; each is a printf-style pattern (c-format), which msgfmt --check
# holds the translation to.

foreach(variable SOURCE_DIR MODE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
foreach(tool xgettext msgmerge msgcmp msgattrib)
  string(TOUPPER ${tool} variable)
  find_program(${variable} ${tool})
  if(NOT ${variable})
    message(FATAL_ERROR "${tool} not found: install Debian's gettext")
  endif()
endforeach()

set(pot ${SOURCE_DIR}/po/d88cut.pot)
set(po ${SOURCE_DIR}/po/ja.po)

# The template of the sources as they are now, in `output`.
function(make_template output)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cc ${SOURCE_DIR}/src/*.h)
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
  list(SORT sources)
  execute_process(
    COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword --keyword=Tr --keyword=TrPlural:1,2
            --keyword=TrNoop --flag=Tr:1:c-format --flag=TrPlural:1:c-format --flag=TrPlural:2:c-format
            --flag=TrNoop:1:c-format --add-comments=TRANSLATORS: --add-location=file --sort-by-file
            --package-name=d88cut --msgid-bugs-address=d88cut@example.org
            "--copyright-holder=the d88cut authors" --output=${output} ${sources}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "xgettext: ${result}\n${errors}")
  endif()
endfunction()

# A template's text without the date it was made.
function(read_template file variable)
  file(READ ${file} text)
  string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "update")
  set(fresh ${SOURCE_DIR}/po/d88cut.pot.new)
  make_template(${fresh})
  read_template(${fresh} made)
  set(kept "")
  if(EXISTS ${pot})
    read_template(${pot} kept)
  endif()
  # The template changes only when its messages do.
  if(made STREQUAL kept)
    file(REMOVE ${fresh})
  else()
    file(RENAME ${fresh} ${pot})
  endif()
  execute_process(COMMAND ${MSGMERGE} --quiet --update --backup=none --previous ${po} ${pot}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "msgmerge: ${result}")
  endif()
  message(STATUS "po/d88cut.pot and po/ja.po updated; translate what msgmerge marked fuzzy or left empty")
elseif(MODE STREQUAL "check")
  if(NOT DEFINED WORK_DIR)
    message(FATAL_ERROR "WORK_DIR is not set")
  endif()
  file(MAKE_DIRECTORY ${WORK_DIR})
  make_template(${WORK_DIR}/d88cut.pot)
  read_template(${WORK_DIR}/d88cut.pot made)
  read_template(${pot} kept)
  set(update "cmake --build BUILD --target update-po")
  if(NOT made STREQUAL kept)
    message(FATAL_ERROR "po/d88cut.pot is not what the sources make: run ${update}")
  endif()
  # Every message translated, none fuzzy (msgcmp counts both as missing)...
  execute_process(COMMAND ${MSGCMP} ${po} ${pot} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "po/ja.po lacks translations (${update}, then translate):\n${errors}")
  endif()
  # ... and none of a message the sources no longer have.
  execute_process(COMMAND ${MSGATTRIB} --no-obsolete --output-file=${WORK_DIR}/ja.po ${po}
                  RESULT_VARIABLE result)
  execute_process(COMMAND ${MSGCMP} --use-untranslated ${pot} ${WORK_DIR}/ja.po
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "po/ja.po has messages the sources do not (${update}):\n${errors}")
  endif()
else()
  message(FATAL_ERROR "MODE must be update or check")
endif()
