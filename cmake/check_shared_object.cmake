# Installs the dev component of a build into a scratch prefix, links all of
# libd88reader.a into a shared object (as a plugin or a language binding
# would), and runs a program through that shared object on the two-disk
# sample: the static library must be position-independent for this.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DD88GEN=.../d88gen -DCXX=/usr/bin/c++
#         [-DCXX_FLAGS=...] -P check_shared_object.cmake

foreach(variable BUILD_DIR WORK_DIR D88GEN CXX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
set(prefix ${WORK_DIR}/prefix)
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")

include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run("cmake --install --component dev"
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --component dev --prefix ${prefix})
file(GLOB_RECURSE archive ${prefix}/libd88reader.a)
if(NOT archive MATCHES "^[^;]+$")
  message(FATAL_ERROR "not one libd88reader.a under ${prefix}: ${archive}")
endif()

file(WRITE ${WORK_DIR}/count_images.cc [=[
#include <d88reader/d88_reader.h>

extern "C" int CountImages(const char* path) {
  d88::D88Reader reader;
  return reader.Open(path) ? static_cast<int>(reader.GetDiskCount()) : -1;
}
]=])
file(WRITE ${WORK_DIR}/main.cc [=[
#include <cstdio>

extern "C" int CountImages(const char* path);

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::printf("%d\n", CountImages(argv[1]));
  return 0;
}
]=])
# The whole archive, so that every object of it must be fit for a shared
# object, not only those the function needs.
run("linking libd88reader.a into a shared object"
    ${CXX} ${cxx_flags} -std=c++17 -fPIC -shared -I${prefix}/include -o ${WORK_DIR}/libcount_images.so
    ${WORK_DIR}/count_images.cc -Wl,--whole-archive ${archive} -Wl,--no-whole-archive)
run("linking a program against the shared object"
    ${CXX} ${cxx_flags} -o ${WORK_DIR}/count_images ${WORK_DIR}/main.cc -L${WORK_DIR} -lcount_images
    -Wl,-rpath,${WORK_DIR})
run("d88gen sample" ${D88GEN} sample ${WORK_DIR}/sample.d88)
execute_process(COMMAND ${WORK_DIR}/count_images ${WORK_DIR}/sample.d88
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output STREQUAL "2\n")
  message(FATAL_ERROR "count_images sample.d88: status ${result}, stdout '${output}', stderr '${errors}'")
endif()
