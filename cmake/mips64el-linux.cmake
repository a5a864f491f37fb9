# Linux on 64-bit MIPS, little-endian, the n64 ABI (Debian's mips64el), tested under qemu.
set(SQUARE_LINUX_PACKAGE mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
