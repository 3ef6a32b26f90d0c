# Turns data/cp437.tsv (byte, code point, glyph) into a C++ array of 256 code points.
# Only the byte and code point columns become list items: a glyph column holding ";" or a
# bracket would split or join CMake list items.
file(READ ${IN} text)
string(REGEX MATCHALL "\n0x[0-9A-Fa-f][0-9A-Fa-f]\tU\\+[0-9A-Fa-f]+" lines "${text}")
set(body "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\n0x([0-9A-Fa-f][0-9A-Fa-f])\tU\\+([0-9A-Fa-f]+)")
    string(APPEND body "    0x${CMAKE_MATCH_2},  // byte 0x${CMAKE_MATCH_1}\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(NOT count EQUAL 256)
  message(FATAL_ERROR "${IN}: expected 256 glyph rows, found ${count}")
endif()
file(WRITE ${OUT} "// Generated from data/cp437.tsv; do not edit.\n{\n${body}}\n")
