# Installs the dev component of a build into a scratch prefix, builds
# examples/list_images against it twice, with find_package and with
# pkg-config, and checks what each lists for the two-disk sample. Without
# pkg-config the second build is skipped, and so the test.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DEXAMPLE_DIR=examples/list_images
#         -DD88GEN=.../d88gen -DGENERATOR=Ninja -DCXX=/usr/bin/c++
#         [-DCXX_FLAGS=...] -P check_reader_example.cmake

foreach(variable BUILD_DIR WORK_DIR EXAMPLE_DIR D88GEN GENERATOR CXX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
set(prefix ${WORK_DIR}/prefix)
set(sample ${WORK_DIR}/sample.d88)
set(expected_listing [=[
#0  "SAMPLE A"  2D  348848 bytes
#1  "SAMPLE B"  2D  348848 bytes
]=])

include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)

# check_listing(PROGRAM): PROGRAM lists the sample's images as expected.
function(check_listing program)
  execute_process(COMMAND ${program} ${sample} RESULT_VARIABLE result
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT errors STREQUAL "" OR NOT listing STREQUAL expected_listing)
    message(FATAL_ERROR "${program} ${sample}: status ${result}\n"
                        "stdout:\n${listing}expected:\n${expected_listing}stderr:\n${errors}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run("cmake --install --component dev"
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --component dev --prefix ${prefix})
run("d88gen sample" ${D88GEN} sample ${sample})

run("configuring the example with find_package"
    ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/find_package -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_FLAGS=${CXX_FLAGS} -DCMAKE_PREFIX_PATH=${prefix})
run("building the example with find_package" ${CMAKE_COMMAND} --build ${WORK_DIR}/find_package)
check_listing(${WORK_DIR}/find_package/list_images)

find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not found (Debian's pkgconf): the build with it is SKIPPED")
  return()
endif()
file(GLOB_RECURSE pc_files ${prefix}/d88reader.pc)
if(NOT pc_files MATCHES "^[^;]+/pkgconfig/d88reader.pc$")
  message(FATAL_ERROR "not one d88reader.pc in a pkgconfig folder under ${prefix}: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
run("building the example with pkg-config"
    ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} CXX=${CXX} CXXFLAGS=${CXX_FLAGS}
    ${EXAMPLE_DIR}/build-with-pkg-config ${WORK_DIR}/list_images)
check_listing(${WORK_DIR}/list_images)
