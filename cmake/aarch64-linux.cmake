# Linux on aarch64 (Debian's arm64), tested under qemu.
set(SQUARE_LINUX_PACKAGE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
