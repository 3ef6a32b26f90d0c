# How doorrpt and doscmd are linked. A run starts four processes, so what a start costs counts:
# with the C and C++ run-times inside the program a start maps one file and loads and relocates
# no shared library (static-pie keeps address-space randomisation). Without
# DOORRPT_STATIC_RUNTIME, or where the toolchain cannot link static-pie, the C library stays
# shared and only libstdc++ and libgcc go inside: the form for a distribution's package, whose
# C library gets security updates of its own. The sanitizer build stays dynamic, as its
# run-time requires.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

option(DOORRPT_STATIC_RUNTIME "Link the C library into doorrpt and doscmd too (static-pie)" ON)
if(DOORRPT_STATIC_RUNTIME AND NOT DOORRPT_SANITIZE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("int main() { return 0; }" DOORRPT_HAVE_STATIC_PIE)
  # The start-up relocates every pointer of the program's data: packed, the table of them is a
  # few hundred bytes where it is tens of kilobytes, read and applied word by word.
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs)
  check_cxx_source_compiles("int main() { return 0; }" DOORRPT_HAVE_PACKED_RELOCS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

# Every function and object in a section of its own, so that the programs' links keep only
# those they reach: a start touches the pages of the code it runs, and code it never runs,
# linked between, spreads that code over more of them. Included from the top directory, so
# that the libraries the programs link are built so too.
if(NOT DOORRPT_SANITIZE)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

function(doorrpt_link_self_contained target)
  if(DOORRPT_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(DOORRPT_STATIC_RUNTIME AND DOORRPT_HAVE_STATIC_PIE)
    target_link_options(${target} PRIVATE -static-pie)
    if(DOORRPT_HAVE_PACKED_RELOCS)
      target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
