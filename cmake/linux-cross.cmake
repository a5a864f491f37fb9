# Cross-building the Linux program with Debian's cross toolchain for SQUARE_CROSS_TRIPLE, whose
# programs run under qemu's user-mode emulator SQUARE_CROSS_QEMU (none: natively). Each
# processor's toolchain file sets these, and CMAKE_SYSTEM_PROCESSOR, then includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${SQUARE_CROSS_TRIPLE}-g++)
set(CMAKE_ASM_COMPILER ${SQUARE_CROSS_TRIPLE}-gcc)
set(CMAKE_STRIP ${SQUARE_CROSS_TRIPLE}-strip)
set(CMAKE_FIND_ROOT_PATH /usr/${SQUARE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(SQUARE_HOST linux CACHE STRING "")
if(SQUARE_CROSS_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SQUARE_CROSS_QEMU} -L /usr/${SQUARE_CROSS_TRIPLE})
endif()
