# Compiles a translation catalogue with msgfmt at build time, with its
# checks (formats, header) and every warning an error:
#
#   cmake -DMSGFMT=... -DINPUT=ja.po -DOUTPUT=d88cut.mo -P msgfmt.cmake
#
# The output's folder is made here: Ninja makes the folders of a rule's
# outputs, the Makefile generators do not.

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
execute_process(COMMAND "${MSGFMT}" --check --output-file "${OUTPUT}.new" "${INPUT}"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  file(REMOVE "${OUTPUT}.new")
  message(FATAL_ERROR "msgfmt --check ${INPUT}: ${result}\n${errors}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
