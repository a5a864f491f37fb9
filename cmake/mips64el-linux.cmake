# Linux on 64-bit MIPS, little-endian, the n64 ABI (Debian's mips64el), tested under qemu.
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(SQUARE_CROSS_TRIPLE mips64el-linux-gnuabi64)
set(SQUARE_CROSS_QEMU qemu-mips64el)
set(SQUARE_LINUX_STUBS mips CACHE STRING "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
