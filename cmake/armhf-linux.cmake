# Linux on 32-bit ARM with the hard-float ABI (Debian's armhf, ARMv7), tested under qemu.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(SQUARE_CROSS_TRIPLE arm-linux-gnueabihf)
set(SQUARE_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
