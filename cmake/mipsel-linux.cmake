# Linux on 32-bit MIPS, little-endian, the o32 ABI (Debian's mipsel), tested under qemu.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(SQUARE_CROSS_TRIPLE mipsel-linux-gnu)
set(SQUARE_CROSS_QEMU qemu-mipsel)
set(SQUARE_LINUX_STUBS mips CACHE STRING "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
