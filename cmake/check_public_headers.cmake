# Installs the dev component of a build into a scratch prefix and compiles
# each installed header alone, as the first and only include of a program
# built at the standard the CMake package and d88reader.pc declare, with
# warnings as errors: a header that leans on another include, on a later
# standard or on the project's own flags fails here.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCXX=/usr/bin/c++ [-DCXX_FLAGS=...]
#         -DSTANDARD=17 -P check_public_headers.cmake

foreach(variable BUILD_DIR WORK_DIR CXX STANDARD)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component dev --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install --component dev: ${result}")
endif()

file(GLOB headers RELATIVE ${prefix}/include/d88reader ${prefix}/include/d88reader/*)
if(headers STREQUAL "")
  message(FATAL_ERROR "no header installed in ${prefix}/include/d88reader")
endif()
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
foreach(header IN LISTS headers)
  set(source ${WORK_DIR}/${header}.cc)
  file(WRITE ${source} "#include <d88reader/${header}>\n")
  execute_process(
    COMMAND ${CXX} ${cxx_flags} -std=c++${STANDARD} -Wall -Wextra -Wpedantic -Wshadow -Wconversion
            -Wsign-conversion -Werror -I${prefix}/include -c ${source} -o ${WORK_DIR}/${header}.o
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "d88reader/${header} alone at C++${STANDARD}: ${result}\n${output}")
  endif()
endforeach()
message(STATUS "compiled alone at C++${STANDARD}: ${headers}")
