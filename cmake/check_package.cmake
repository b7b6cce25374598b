# Run by CPack once the packages are made (CPACK_POST_BUILD_SCRIPTS): checks
# that each holds exactly the files it should, for the programs in
# CPACK_D88CUT_PROGRAMS with CPACK_D88CUT_DATA_FILES or, in the reader's dev
# package, those in
# CPACK_D88READER_DEV_FILES, or the web page's CPACK_D88CUT_SITE_FILES; and
# that each Windows program needs no DLL beside it and carries its version
# information and manifest, and the zip's README.txt is a text for Windows.
cmake_policy(VERSION 3.25)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(expected)
  if(package MATCHES "/${CPACK_DEBIAN_DEV_PACKAGE_NAME}_[^/]*\\.deb$")
    list(TRANSFORM CPACK_D88READER_DEV_FILES PREPEND usr/ OUTPUT_VARIABLE expected)
  elseif(package MATCHES "\\.deb$")
    foreach(program IN LISTS CPACK_D88CUT_PROGRAMS)
      list(APPEND expected usr/bin/${program} usr/share/man/man1/${program}.1.gz
           usr/share/man/ja/man1/${program}.1.gz)
    endforeach()
    list(APPEND expected usr/share/doc/d88cut/copyright usr/share/doc/d88cut/changelog.gz
         usr/share/locale/ja/LC_MESSAGES/d88cut.mo ${CPACK_D88CUT_DATA_FILES})
  endif()
  if(package MATCHES "\\.deb$")
    set(tarball ${CPACK_TOPLEVEL_DIRECTORY}/check-files.tar)
    execute_process(COMMAND dpkg-deb --fsys-tarfile ${package} OUTPUT_FILE ${tarball})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${tarball}
                    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    file(REMOVE ${tarball})
  elseif(package MATCHES "\\.zip$" AND DEFINED CPACK_D88CUT_SITE_FILES)
    set(expected ${CPACK_D88CUT_SITE_FILES})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package}
                    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  elseif(package MATCHES "\\.zip$")
    foreach(program IN LISTS CPACK_D88CUT_PROGRAMS)
      list(APPEND expected ${program}.exe ${program}.txt)
    endforeach()
    list(APPEND expected README.txt LICENSE.txt ${CPACK_D88CUT_DATA_FILES})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package}
                    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  else()
    message(FATAL_ERROR "check_package: no check for ${package}")
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "check_package: cannot list ${package}")
  endif()

  # Files only, without the leading ./ of the .deb or the zip's top folder.
  string(REPLACE "\n" ";" listing "${listing}")
  list(FILTER listing EXCLUDE REGEX "/$|^$")
  list(TRANSFORM listing REPLACE "^\\./|^${CPACK_PACKAGE_FILE_NAME}/" "")
  list(SORT listing)
  list(SORT expected)
  if(NOT listing STREQUAL expected)
    message(FATAL_ERROR "check_package: ${package} holds\n  ${listing}\nnot\n  ${expected}")
  endif()

  if(package MATCHES "\\.zip$" AND NOT DEFINED CPACK_D88CUT_SITE_FILES)
    # mingw-w64's runtime DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1)
    # are not on Windows: the programs must have them linked in.
    set(unpacked ${CPACK_TOPLEVEL_DIRECTORY}/check-unpacked)
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${unpacked})
    foreach(program IN LISTS CPACK_D88CUT_PROGRAMS)
      execute_process(COMMAND ${CPACK_D88CUT_OBJDUMP} -p ${unpacked}/${CPACK_PACKAGE_FILE_NAME}/${program}.exe
                      OUTPUT_VARIABLE headers RESULT_VARIABLE result)
      string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
      if(NOT result EQUAL 0 OR dlls STREQUAL "" OR dlls MATCHES "DLL Name: lib")
        message(FATAL_ERROR "check_package: ${program}.exe: objdump status ${result}, imports ${dlls}")
      endif()
      # Its resources as windres reads them back.
      execute_process(COMMAND ${CPACK_D88CUT_WINDRES} -i ${unpacked}/${CPACK_PACKAGE_FILE_NAME}/${program}.exe -O rc
                      OUTPUT_VARIABLE resources RESULT_VARIABLE result)
      foreach(expected_text "VALUE \"ProductName\", \"d88cut\""
                            "VALUE \"ProductVersion\", \"${CPACK_PACKAGE_VERSION}\""
                            "VALUE \"OriginalFilename\", \"${program}.exe\"" "MIT License"
                            "requestedExecutionLevel level=\"\"asInvoker\"\""
                            "supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\""
                            "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true")
        string(FIND "${resources}" "${expected_text}" at)
        if(NOT result EQUAL 0 OR at EQUAL -1)
          message(FATAL_ERROR "check_package: ${program}.exe: no ${expected_text} in its resources (windres ${result})")
        endif()
      endforeach()
    endforeach()
    # For Notepad on any Windows: UTF-8 with its byte order mark, CR LF.
    # (file(READ) as text would drop the CRs: the bytes, in hexadecimal.)
    file(READ ${unpacked}/${CPACK_PACKAGE_FILE_NAME}/README.txt readme HEX)
    string(REGEX REPLACE "(..)" "\\1 " readme "${readme}")
    string(REGEX MATCHALL " 0a" line_feeds " ${readme}")
    string(REGEX MATCHALL "0d 0a" line_ends "${readme}")
    list(LENGTH line_feeds line_feeds)
    list(LENGTH line_ends line_ends)
    if(NOT readme MATCHES "^ef bb bf " OR NOT readme MATCHES "0d 0a $" OR NOT line_feeds EQUAL line_ends)
      message(FATAL_ERROR "check_package: README.txt is not UTF-8 with a byte order mark and CR LF line ends")
    endif()
    file(REMOVE_RECURSE ${unpacked})
  endif()
  message(STATUS "check_package: ${package} holds what it should")
endforeach()
