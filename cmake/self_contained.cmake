# How doorrpt and doscmd are linked. A run starts four processes, so what a start costs counts:
# with the C and C++ run-times inside the program a start maps one file and loads and relocates
# no shared library. static-pie keeps address-space randomisation. Where the toolchain cannot
# link that way, libstdc++ and libgcc alone go inside. The sanitizer build stays dynamic, as its
# run-time requires.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

if(NOT DOORRPT_SANITIZE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("int main() { return 0; }" DOORRPT_HAVE_STATIC_PIE)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

function(doorrpt_link_self_contained target)
  if(DOORRPT_SANITIZE)
    return()
  elseif(DOORRPT_HAVE_STATIC_PIE)
    target_link_options(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
