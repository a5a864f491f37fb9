# Linux on aarch64 (Debian's arm64), tested under qemu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SQUARE_CROSS_TRIPLE aarch64-linux-gnu)
set(SQUARE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
