# Linux on 64-bit POWER, little-endian, ELFv2 (Debian's ppc64el), tested under qemu.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(SQUARE_CROSS_TRIPLE powerpc64le-linux-gnu)
set(SQUARE_CROSS_QEMU qemu-ppc64le)
set(SQUARE_LINUX_STUBS powerpc64 CACHE STRING "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
