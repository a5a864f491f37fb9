# Linux on 64-bit POWER, little-endian, ELFv2 (Debian's ppc64el), tested under qemu.
set(SQUARE_LINUX_PACKAGE ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
