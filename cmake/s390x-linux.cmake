# Linux on s390x (64-bit, big-endian), tested under qemu.
set(SQUARE_LINUX_PACKAGE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
