# Install rules for D88CUT_PROGRAMS and their man pages doc/NAME.1, with the
# JSON Schemas of d88info's and d88merge's documents, in the layout that
# D88CUT_PACKAGE names:
#   (empty)  bin/NAME, share/man/man1/NAME.1 and share/d88cut/*.schema.json,
#            for a plain cmake --install; with the tests, the InstallLayout
#            test checks it
#   deb      the same with the man pages gzipped, and the copyright file and
#            changelog in share/doc/d88cut; CPack makes the .deb
#   zip      NAME.exe, NAME.txt (the man page as text), the schemas,
#            README.txt (for Windows users, packaging/windows/README.txt) and
#            LICENSE.txt in one folder; CPack makes the .zip for Windows
#
# The schemas are data, not documentation: scripts validate documents with
# them, and Debian lets a system leave /usr/share/doc out.
#
# The plain and deb layouts hold the Japanese words too: the programs'
# catalogue share/locale/ja/LC_MESSAGES/d88cut.mo, which they find from
# their own folder, and the man pages doc/ja/NAME.1 in share/man/ja/man1.
# Windows programs carry their catalogue.
#
# Besides, in every layout, the component dev: the reader library for other
# programs, installed only when asked for (cmake --install BUILD --component
# dev); the deb layout packages it as libd88reader-dev.

set(D88CUT_PACKAGE "" CACHE STRING "Install layout and package: empty (plain cmake --install), deb or zip")
set_property(CACHE D88CUT_PACKAGE PROPERTY STRINGS "" deb zip)
if(NOT D88CUT_PACKAGE MATCHES "^(|deb|zip)$")
  message(FATAL_ERROR "D88CUT_PACKAGE is ${D88CUT_PACKAGE}: empty, deb or zip")
endif()
find_program(D88CUT_GROFF groff)
set(D88CUT_SCHEMAS ${PROJECT_SOURCE_DIR}/doc/d88info.schema.json
                   ${PROJECT_SOURCE_DIR}/doc/d88merge.schema.json)
set(D88CUT_SCHEMA_NAMES d88info.schema.json d88merge.schema.json)
set(D88CUT_DATA_DIR ${CMAKE_INSTALL_DATADIR}/d88cut)

# The reader library for other programs: its public headers in
# include/d88reader/, libd88reader.a, the CMake package d88reader (imported
# target d88reader::d88reader, with its version) and d88reader.pc. Left out of
# a full install, so that a plain cmake --install and the programs' package
# hold the programs alone.
set(D88READER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/d88reader)
set(D88READER_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(TARGETS d88reader EXPORT d88reader
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev EXCLUDE_FROM_ALL
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${D88READER_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/d88reader
        COMPONENT dev EXCLUDE_FROM_ALL)
install(EXPORT d88reader NAMESPACE d88reader:: FILE d88readerConfig.cmake
        DESTINATION ${D88READER_CMAKE_DIR} COMPONENT dev EXCLUDE_FROM_ALL)
include(CMakePackageConfigHelpers)
# The library's version (D88READER_VERSION), not the programs'.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/d88readerConfigVersion.cmake
                                 VERSION ${D88READER_VERSION} COMPATIBILITY SameMajorVersion)
# The .pc file finds the prefix from its own place, so that it holds wherever
# --prefix or a package puts it.
file(RELATIVE_PATH D88READER_PKGCONFIG_TO_PREFIX /prefix/${D88READER_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" D88READER_PKGCONFIG_TO_PREFIX ${D88READER_PKGCONFIG_TO_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/d88reader.pc.in ${CMAKE_BINARY_DIR}/d88reader.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/d88readerConfigVersion.cmake DESTINATION ${D88READER_CMAKE_DIR}
        COMPONENT dev EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/d88reader.pc DESTINATION ${D88READER_PKGCONFIG_DIR}
        COMPONENT dev EXCLUDE_FROM_ALL)

if(D88CUT_PACKAGE STREQUAL "")
  install(TARGETS ${D88CUT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(program IN LISTS D88CUT_PROGRAMS)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES ${D88CUT_SCHEMAS} DESTINATION ${D88CUT_DATA_DIR})

  # Japanese.
  install(FILES ${D88CUT_JA_CATALOGUE} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/ja/LC_MESSAGES)
  foreach(program IN LISTS D88CUT_PROGRAMS)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/ja/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
  endforeach()

  if(D88CUT_BUILD_TESTS)
    # A list cannot pass through add_test intact: commas instead of semicolons.
    list(JOIN D88CUT_PROGRAMS "," programs)
    list(JOIN D88CUT_SCHEMAS "," schemas)
    add_test(NAME InstallLayout
             COMMAND ${CMAKE_COMMAND}
                     -DBUILD_DIR=${CMAKE_BINARY_DIR}
                     -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                     -DPROGRAMS=${programs}
                     -DMAN_SOURCE_DIR=${PROJECT_SOURCE_DIR}/doc
                     -DBINDIR=${CMAKE_INSTALL_BINDIR}
                     -DMANDIR=${CMAKE_INSTALL_MANDIR}
                     -DSCHEMAS=${schemas}
                     -DSCHEMA_DIR=${D88CUT_DATA_DIR}
                     -DLOCALEDIR=${CMAKE_INSTALL_LOCALEDIR}
                     -DEXECUTABLE_SUFFIX=${CMAKE_EXECUTABLE_SUFFIX}
                     -DRUN_PROGRAMS=$<NOT:$<BOOL:${CMAKE_CROSSCOMPILING}>>
                     -DGROFF=${D88CUT_GROFF}
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_install.cmake)

    # The reader installed for other programs, and a program built against it.
    if(NOT CMAKE_CROSSCOMPILING)
      add_test(NAME ReaderLibraryExample
               COMMAND ${CMAKE_COMMAND}
                       -DBUILD_DIR=${CMAKE_BINARY_DIR}
                       -DWORK_DIR=${CMAKE_BINARY_DIR}/reader-example
                       -DEXAMPLE_DIR=${PROJECT_SOURCE_DIR}/examples/list_images
                       -DD88GEN=$<TARGET_FILE:d88gen>
                       -DGENERATOR=${CMAKE_GENERATOR}
                       -DCXX=${CMAKE_CXX_COMPILER}
                       -DCXX_FLAGS=${CMAKE_CXX_FLAGS}
                       -P ${PROJECT_SOURCE_DIR}/cmake/check_reader_example.cmake)
      set_tests_properties(ReaderLibraryExample PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED")

      # Each installed header compiles alone at the standard the package
      # declares, and the library goes into a shared object.
      add_test(NAME ReaderHeadersStandAlone
               COMMAND ${CMAKE_COMMAND}
                       -DBUILD_DIR=${CMAKE_BINARY_DIR}
                       -DWORK_DIR=${CMAKE_BINARY_DIR}/reader-headers
                       -DCXX=${CMAKE_CXX_COMPILER}
                       -DCXX_FLAGS=${CMAKE_CXX_FLAGS}
                       -DSTANDARD=${D88READER_CXX_STANDARD}
                       -P ${PROJECT_SOURCE_DIR}/cmake/check_public_headers.cmake)
      add_test(NAME ReaderInSharedObject
               COMMAND ${CMAKE_COMMAND}
                       -DBUILD_DIR=${CMAKE_BINARY_DIR}
                       -DWORK_DIR=${CMAKE_BINARY_DIR}/reader-shared-object
                       -DD88GEN=$<TARGET_FILE:d88gen>
                       -DCXX=${CMAKE_CXX_COMPILER}
                       -DCXX_FLAGS=${CMAKE_CXX_FLAGS}
                       -P ${PROJECT_SOURCE_DIR}/cmake/check_shared_object.cmake)
    endif()
  endif()
  return()
endif()

# Packages: documentation files are made at build time in <build>/package-doc.
set(doc_dir ${CMAKE_BINARY_DIR}/package-doc)
set(doc_files)
function(d88cut_doc_file input output format)
  add_custom_command(OUTPUT ${doc_dir}/${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${doc_dir}/${output} -DFORMAT=${format}
            -DGROFF=${D88CUT_GROFF} -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/doc_file.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/doc_file.cmake
    VERBATIM)
  set(doc_files ${doc_files} ${doc_dir}/${output} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${doc_dir} ${doc_dir}/ja)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(copyright_holder ${CMAKE_MATCH_1})
set(license_text ${CMAKE_MATCH_2})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the d88cut authors")
set(CPACK_PACKAGE_CONTACT "d88cut authors <d88cut@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/check_package.cmake)
# For check_package.cmake, which sees only CPACK_ variables.
set(CPACK_D88CUT_PROGRAMS ${D88CUT_PROGRAMS})
set(CPACK_D88CUT_OBJDUMP ${CMAKE_OBJDUMP})
set(CPACK_D88CUT_WINDRES ${CMAKE_RC_COMPILER})

if(D88CUT_PACKAGE STREQUAL "deb")
  # The changelog's latest entry names the version being packaged.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog first_line LIMIT_COUNT 1)
  if(NOT first_line MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog begins with \"${first_line}\", not version ${PROJECT_VERSION}")
  endif()

  # Two packages from one build, one per component: d88cut holds the
  # programs, libd88reader-dev the reader library for other programs (dev).
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs dev)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libd88reader-dev)

  install(TARGETS ${D88CUT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  foreach(program IN LISTS D88CUT_PROGRAMS)
    d88cut_doc_file(${PROJECT_SOURCE_DIR}/doc/${program}.1 ${program}.1.gz gz)
    install(FILES ${doc_dir}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT programs)
  endforeach()
  install(FILES ${D88CUT_SCHEMAS} DESTINATION ${D88CUT_DATA_DIR} COMPONENT programs)
  list(TRANSFORM D88CUT_SCHEMA_NAMES PREPEND usr/${D88CUT_DATA_DIR}/ OUTPUT_VARIABLE CPACK_D88CUT_DATA_FILES)
  d88cut_doc_file(${PROJECT_SOURCE_DIR}/packaging/changelog changelog.gz gz)

  # Japanese.
  install(FILES ${D88CUT_JA_CATALOGUE} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/ja/LC_MESSAGES
          COMPONENT programs)
  foreach(program IN LISTS D88CUT_PROGRAMS)
    d88cut_doc_file(${PROJECT_SOURCE_DIR}/doc/ja/${program}.1 ja/${program}.1.gz gz)
    install(FILES ${doc_dir}/ja/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1
            COMPONENT programs)
  endforeach()

  # Debian's machine-readable copyright format; Debian calls the MIT licence Expat.
  string(STRIP "${license_text}" license_text)
  string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REPLACE "\n" "\n " license_text "${license_text}")
  file(WRITE ${doc_dir}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${copyright_holder}\n"
    "License: Expat\n"
    " ${license_text}\n")
  # Each package has both in its own folder of /usr/share/doc.
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT programs)
  set(dev_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_DEV_PACKAGE_NAME})
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${dev_doc_dir}
          COMPONENT dev EXCLUDE_FROM_ALL)

  # What the dev package holds, below /usr, for check_package.cmake.
  set(CPACK_D88READER_DEV_FILES
      ${dev_doc_dir}/copyright ${dev_doc_dir}/changelog.gz
      ${CMAKE_INSTALL_LIBDIR}/libd88reader.a
      ${D88READER_CMAKE_DIR}/d88readerConfig.cmake ${D88READER_CMAKE_DIR}/d88readerConfigVersion.cmake
      ${D88READER_PKGCONFIG_DIR}/d88reader.pc)
  string(TOLOWER "${CMAKE_BUILD_TYPE}" build_type)
  if(build_type STREQUAL "")
    set(build_type noconfig)
  endif()
  list(APPEND CPACK_D88READER_DEV_FILES ${D88READER_CMAKE_DIR}/d88readerConfig-${build_type}.cmake)
  foreach(header IN LISTS D88READER_PUBLIC_HEADERS)
    get_filename_component(header ${header} NAME)
    list(APPEND CPACK_D88READER_DEV_FILES ${CMAKE_INSTALL_INCLUDEDIR}/d88reader/${header})
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION otherosfs)
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION [=[
cut the data files of a two-disk set out of D88 disk images
d88cut reads a D88 file, the container of floppy disk images used by
emulators of Japanese personal computers of the 1980s, and recognises the
two disks of one particular two-disk set by a mark in their boot sectors.
From each it copies fixed runs of 256-byte sectors, raw, into files of
fixed names in the current directory: four files from Disk A and two from
Disk B. Each file is written to a temporary file and renamed into place, so
an existing file is either replaced whole or left as it was. The D88 file
may come from a pipe, straight out of a zip archive.
.
d88info shows what the disk images of a D88 file are: offset, size, media
type, tracks present, name, and whether d88cut recognises the image and
why not; for a recognised disk, how much of each file d88cut would write
and where a short file stops; and on request the sector IDs of each track.
.
d88merge combines several dumps of the same disks into one D88 file, each
sector from a dump that read it soundly, and says which sectors no dump
read and which tracks to dump again; with one dump it converts a raw 2D
image or an ImageDisk file to a D88 file.]=])
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_DESCRIPTION [=[
D88 disk image reader: static library and C++ headers
d88reader gives programs random access to the disk images of a D88 file,
the container of floppy disk images used by emulators of Japanese personal
computers of the 1980s. It indexes the images of a file and reads sectors
by track and sector ID, runs of sectors that go on from track to track,
and the sector IDs of a track, through a buffered file, never loading a
whole image; a file that can only be read in order, such as a pipe, is
read through a temporary copy.
.
This package holds libd88reader.a, its headers in /usr/include/d88reader,
the CMake package d88reader (target d88reader::d88reader) and d88reader.pc
for pkg-config.]=])
else()
  install(TARGETS ${D88CUT_PROGRAMS} RUNTIME DESTINATION .)
  if(NOT D88CUT_GROFF)
    message(FATAL_ERROR "groff (Debian's groff-base) is needed to turn the man pages into text")
  endif()
  foreach(program IN LISTS D88CUT_PROGRAMS)
    d88cut_doc_file(${PROJECT_SOURCE_DIR}/doc/${program}.1 ${program}.txt txt)
    install(FILES ${doc_dir}/${program}.txt DESTINATION .)
  endforeach()
  install(FILES ${D88CUT_SCHEMAS} DESTINATION .)
  set(CPACK_D88CUT_DATA_FILES ${D88CUT_SCHEMA_NAMES})
  d88cut_doc_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt windows)
  install(FILES ${doc_dir}/README.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
endif()

add_custom_target(package_doc ALL DEPENDS ${doc_files})
include(CPack)
