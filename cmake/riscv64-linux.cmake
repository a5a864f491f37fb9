# Linux on riscv64, tested under qemu.
set(SQUARE_LINUX_PACKAGE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
