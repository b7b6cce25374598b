# Writes a C++ source that holds a file's bytes, for a program that carries
# the file within itself:
#
#   cmake -DINPUT=file -DOUTPUT=file.cc -DNAME=symbol -P embed_bytes.cmake
#
# defines extern "C" const unsigned char NAME[] and const std::size_t NAME_size.

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 16 bytes.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Made from ${INPUT} by embed_bytes.cmake.\n"
  "#include <cstddef>\n"
  "extern \"C\" const unsigned char ${NAME}[] = {\n${bytes}0};\n"
  "extern \"C\" const std::size_t ${NAME}_size = ${size};\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
