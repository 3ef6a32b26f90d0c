# 32-bit ARM with hardware floating point (Debian armhf, ARMv7), run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(CROSS_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
