# Linux on 32-bit x86 (i686; Debian's i386): the program's own stubs (runtime/host/linux/i386),
# and every program runs natively on an x86-64 machine. The test programs that link the C
# library name the cross toolchain's own dynamic loader and libraries, which are not where the
# kernel and the loader look by default; like the program, they are not position-independent
# (the stubs address their flag absolutely).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SQUARE_CROSS_TRIPLE i686-linux-gnu)
set(SQUARE_LINUX_STUBS i386 CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-no-pie -Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
