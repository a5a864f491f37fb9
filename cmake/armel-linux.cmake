# Linux on 32-bit ARM with the soft-float ABI (Debian's armel, ARMv5TE), tested under qemu
# emulating an ARMv5TE processor (the ARM926), so that no later instruction slips in.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(SQUARE_CROSS_TRIPLE arm-linux-gnueabi)
set(SQUARE_CROSS_QEMU qemu-arm -cpu arm926)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
