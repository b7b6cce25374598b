# What every target of the project shares, as targets and functions rather
# than directory-wide settings.

# Flags of the project's own targets, each of which links it privately:
# warnings, and with D88CUT_HARDENING Debian's hardening flags
# (dpkg-buildflags: fortified functions, stack protector, read-only
# relocations bound at start).
add_library(d88_defaults INTERFACE)
target_compile_options(d88_defaults INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<BOOL:${D88CUT_WERROR}>:-Werror>)
if(D88CUT_HARDENING)
  target_compile_definitions(d88_defaults INTERFACE _FORTIFY_SOURCE=2)
  target_compile_options(d88_defaults INTERFACE
    -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  target_link_options(d88_defaults INTERFACE -Wl,-z,relro,-z,now)
endif()



# A test program of GoogleTest cases, listed for CTest. Tests reading images
# made by other programs find them through D88_CORPUS_DIR and skip
# themselves where there is none. They run in the C locale, whatever the
# caller's, since the programs' text follows it; a test of another locale
# sets it itself.
function(d88_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} d88_defaults GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES
    ENVIRONMENT "D88_CORPUS_DIR=${D88CUT_CORPUS_DIR}"
    ENVIRONMENT_MODIFICATION "LC_ALL=set:C"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

# A program of the project: `name` built from `main` and the libraries,
# taking its command line as Unicode on Windows (wmain), with the C++ runtime
# linked in (D88CUT_STATIC_RUNTIME). Its man page, if it is installed, is
# doc/NAME.1 (cmake/install.cmake).
function(d88_add_program name main)
  add_executable(${name} ${main})
  # BUILD/NAME/NAME, wherever its sources are: what scripts and docs name.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
  target_link_libraries(${name} PRIVATE ${ARGN} d88_defaults)
  if(WIN32)
    target_link_options(${name} PRIVATE -municode)
  elseif(D88CUT_STATIC_RUNTIME)
    # The Windows toolchain file links everything static already.
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# On Windows, NAME.exe's version information (product, `description`, the
# project's version, the licence) and application manifest (asInvoker,
# Windows 10 and 11, long paths), compiled by windres; nothing elsewhere.
function(d88_windows_resources name description)
  if(NOT WIN32)
    return()
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) [^\n]+" COPYRIGHT "${license}")
  set(NAME ${name})
  set(DESCRIPTION ${description})
  set(MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
  target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}.rc PROPERTIES OBJECT_DEPENDS ${MANIFEST})
endfunction()
