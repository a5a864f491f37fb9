# Linux on 32-bit ARM with the soft-float ABI (Debian's armel, ARMv5TE), tested under qemu
# emulating an ARMv5TE processor (the ARM926), so that no later instruction slips in.
set(SQUARE_LINUX_PACKAGE armel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
