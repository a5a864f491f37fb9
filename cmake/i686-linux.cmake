# Building the program for 32-bit Linux (i686) with Debian's cross toolchain. It takes the C
# library host, and its programs run natively on an x86-64 machine: linked statically, since
# the cross toolchain's dynamic loader is not where the kernel looks for it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_STRIP i686-linux-gnu-strip)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(SQUARE_HOST libc CACHE STRING "")
