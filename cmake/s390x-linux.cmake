# Linux on s390x (64-bit, big-endian), tested under qemu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(SQUARE_CROSS_TRIPLE s390x-linux-gnu)
set(SQUARE_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
