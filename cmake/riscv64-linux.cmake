# Linux on riscv64, tested under qemu.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(SQUARE_CROSS_TRIPLE riscv64-linux-gnu)
set(SQUARE_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
