# Cross-building for Linux with Debian's cross compiler for CROSS_TRIPLET and the multiarch
# libraries of CROSS_LIBRARY_ARCHITECTURE (the packages of the foreign dpkg architecture). Set
# both, and CROSS_EMULATOR for a target that runs under qemu-user, then include this file. qemu
# finds the target's loader and libraries in their multiarch places (no -L or QEMU_LD_PREFIX).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_LIBRARY_ARCHITECTURE})
if(CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_EMULATOR})
endif()

# Libraries and packages of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CROSS_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
