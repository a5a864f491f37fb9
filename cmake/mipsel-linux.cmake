# Linux on 32-bit MIPS, little-endian, the o32 ABI (Debian's mipsel), tested under qemu.
set(SQUARE_LINUX_PACKAGE mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
