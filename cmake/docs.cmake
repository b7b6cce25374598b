# The reader library's API documentation: Doxygen over the installed headers
# alone, include/d88reader/, into <build dir>/html (target docs; the `docs`
# preset). A warning, such as a public name without its comment, fails the
# build: what the library promises is written down, all of it.
find_package(Doxygen REQUIRED)

set(DOXYGEN_PROJECT_NAME d88reader)
set(DOXYGEN_PROJECT_NUMBER ${D88READER_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Random access to the disk images of D88 files")
set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(DOXYGEN_GENERATE_HTML YES)
set(DOXYGEN_GENERATE_LATEX NO)
# Headers are named as programs include them: d88reader/d88_reader.h.
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR}/include)
set(DOXYGEN_STRIP_FROM_INC_PATH ${PROJECT_SOURCE_DIR}/include)
set(DOXYGEN_FILE_PATTERNS *.h)
set(DOXYGEN_RECURSIVE NO)
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_SORT_MEMBER_DOCS NO)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARNINGS YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_IF_DOC_ERROR YES)
set(DOXYGEN_WARN_AS_ERROR YES)

doxygen_add_docs(docs ${PROJECT_SOURCE_DIR}/include/d88reader ALL
                 COMMENT "API documentation of the reader library in ${CMAKE_CURRENT_BINARY_DIR}/html")
