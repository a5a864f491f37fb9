# Linux on 32-bit x86 (i686; Debian's i386): the program's own stubs (runtime/host/linux/i386),
# and every program runs natively on an x86-64 machine. The test programs that link the C
# library name the cross toolchain's own dynamic loader and libraries, which are not where the
# kernel and the loader look by default (an RPATH, not a RUNPATH, which the loader would not use
# for the cross C++ library's own libm); like the program, they are not position-independent
# (the stubs address their flag absolutely).
set(SQUARE_LINUX_PACKAGE i386)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-no-pie -Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib -Wl,--disable-new-dtags")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
