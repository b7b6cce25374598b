# Installs a build into a scratch prefix and checks what lands there: exactly
# each program, its man page in English and in Japanese, the Japanese
# catalogue and the JSON Schemas of the programs' documents; the man pages
# and the schemas as written, the man pages free of groff warnings; and programs that
# run, in English and, with the catalogue found from where they are
# installed, in Japanese (when they are built for this host).
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAMS=d88cut[,NAME...]
#         -DMAN_SOURCE_DIR=doc -DBINDIR=bin -DMANDIR=share/man -DLOCALEDIR=share/locale
#         -DSCHEMAS=doc/d88info.schema.json[,SCHEMA...] -DSCHEMA_DIR=share/d88cut
#         [-DEXECUTABLE_SUFFIX=.exe] [-DRUN_PROGRAMS=ON] [-DGROFF=/usr/bin/groff]
#         -P check_install.cmake

foreach(variable BUILD_DIR PREFIX PROGRAMS MAN_SOURCE_DIR BINDIR MANDIR LOCALEDIR SCHEMAS SCHEMA_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "," ";" schemas "${SCHEMAS}")

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected "${LOCALEDIR}/ja/LC_MESSAGES/d88cut.mo")
foreach(schema IN LISTS schemas)
  get_filename_component(schema_name "${schema}" NAME)
  list(APPEND expected "${SCHEMA_DIR}/${schema_name}")
endforeach()
foreach(program IN LISTS programs)
  list(APPEND expected "${BINDIR}/${program}${EXECUTABLE_SUFFIX}" "${MANDIR}/man1/${program}.1"
       "${MANDIR}/ja/man1/${program}.1")
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()

foreach(schema IN LISTS schemas)
  get_filename_component(schema_name "${schema}" NAME)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${schema}" "${PREFIX}/${SCHEMA_DIR}/${schema_name}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the installed ${schema_name} differs from ${schema}")
  endif()
endforeach()

foreach(program IN LISTS programs)
  # English, and Japanese: UTF-8 (-k), laid out as a UTF-8 terminal shows it.
  foreach(language IN ITEMS "" ja)
    if(language STREQUAL "")
      set(page "${program}.1")
      set(groff_options -man -ww -z)
    else()
      set(page "${language}/${program}.1")
      set(groff_options -k -Tutf8 -man -ww -z)
    endif()
    set(man_page "${PREFIX}/${MANDIR}/${language}/man1/${program}.1")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${MAN_SOURCE_DIR}/${page}" "${man_page}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the installed ${page} differs from ${MAN_SOURCE_DIR}/${page}")
    endif()

    if(GROFF)
      execute_process(COMMAND "${GROFF}" ${groff_options} "${man_page}"
                      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "groff ${groff_options} ${page}: ${result}\n${output}")
      endif()
    endif()
  endforeach()

  if(RUN_PROGRAMS)
    # Without arguments each program prints its usage line and fails: d88cut
    # with status 1, d88info with 2 and d88merge with 1 after saying what is
    # missing.
    execute_process(COMMAND "${PREFIX}/${BINDIR}/${program}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE output ERROR_VARIABLE usage)
    if(NOT result MATCHES "^[12]$" OR NOT usage MATCHES "(^|\n)Usage: [^\n]*${program} ")
      message(FATAL_ERROR "installed ${program} without arguments: status ${result}, stderr: ${usage}")
    endif()
  endif()
endforeach()
if(RUN_PROGRAMS)
  # The catalogue is found beside the installed program: d88info's usage
  # line in Japanese.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=ja_JP.UTF-8 LANGUAGE=
                          "${PREFIX}/${BINDIR}/d88info" RESULT_VARIABLE result ERROR_VARIABLE usage)
  if(NOT result EQUAL 2 OR NOT usage MATCHES "\n使い方: d88info ")
    message(FATAL_ERROR "installed d88info in Japanese: status ${result}, stderr: ${usage}")
  endif()
endif()
if(NOT GROFF)
  message(STATUS "groff not found: man pages not checked for warnings")
endif()
