# Linux on 32-bit ARM with the hard-float ABI (Debian's armhf, ARMv7), tested under qemu.
set(SQUARE_LINUX_PACKAGE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
