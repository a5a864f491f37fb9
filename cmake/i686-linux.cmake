# Cross-building the Linux program for 32-bit x86 (i686) with Debian's cross toolchain: the
# program's own stubs (runtime/host/linux/i386), and every program runs natively on an x86-64
# machine. The test programs that link the C library name the cross toolchain's own dynamic
# loader and libraries, which are not where the kernel and the loader look by default; like the
# program, they are not position-independent (the stubs address their flag absolutely).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_ASM_COMPILER i686-linux-gnu-gcc)
set(CMAKE_STRIP i686-linux-gnu-strip)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-no-pie -Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib")
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(SQUARE_HOST linux CACHE STRING "")
set(SQUARE_LINUX_STUBS i386 CACHE STRING "")
