# The floors of the source tree and how the build holds them apart: src/pc < src/host <
# src/runtime < src/report and src/doscmd. A floor uses the ones under it, never one above.
#
# Headers: each floor's library has an include root of its own, build/include/FLOOR, holding one
# entry, FLOOR, a link to src/FLOOR; a library passes its root on to what links it and to
# nothing else. So a floor sees its own headers and those of the floors it links, and
# `#include "host/..."` in src/pc names a file that is not there.
#
# Calls: above the host layer, every floor is checked once its objects are built
# (cmake/layer_check.sh): a symbol its objects leave to the linker must be defined by that floor
# or one under it, or be one of the C and C++ run-time's pure functions; and its sources include
# only standard C++ headers and headers of those floors. A system call there, or a POSIX header,
# fails the build.
include_guard(GLOBAL)

# The include root of src/FOLDER, for TARGET and what links it.
function(doorrpt_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# The arguments of cmake/layer_check.sh for the floor src/FOLDER, whose code is the objects of
# the targets OBJECTS_OF, standing on the libraries UNDER; into the variable OUT.
function(doorrpt_layer_check_arguments out folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OBJECTS_OF;UNDER;SOURCES")
  set(folders ${folder})
  set(archives)
  foreach(library ${arg_UNDER})
    get_target_property(dir ${library} SOURCE_DIR)
    get_filename_component(name ${dir} NAME)
    list(APPEND folders ${name})
    list(APPEND archives $<TARGET_FILE:${library}>)
  endforeach()
  set(objects)
  foreach(target ${arg_OBJECTS_OF})
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
  endforeach()
  set(${out} --nm ${CMAKE_NM} --floor src/${folder} --may-include ${folders} --sources
      ${arg_SOURCES} --objects ${objects} --under ${archives} PARENT_SCOPE)
endfunction()

# Checks the floor src/FOLDER (see doorrpt_layer_check_arguments) in every build.
function(doorrpt_check_layer folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.cc)
  doorrpt_layer_check_arguments(check ${folder} ${ARGN} SOURCES ${sources})
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OBJECTS_OF;UNDER")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layer.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/layer_check.sh ${check}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/layer_check.sh ${sources} ${arg_OBJECTS_OF} ${arg_UNDER}
    COMMENT "Checking the layer of src/${folder}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${folder}_layer ALL DEPENDS ${stamp})
endfunction()
