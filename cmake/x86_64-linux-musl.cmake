# Building the program for x86-64 Linux over musl, statically, with the system's g++ and
# Debian's musl-tools: the C library host on a second C library. Nothing of the C++ library is
# linked (it is built for glibc), which the program does not need.
set(MUSL_GCC_PROFILE /usr/lib/x86_64-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${MUSL_GCC_PROFILE})
    message(FATAL_ERROR "musl: ${MUSL_GCC_PROFILE} is missing (Debian package musl-tools)")
endif()
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT "-specs=${MUSL_GCC_PROFILE}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -nodefaultlibs")
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,--start-group -lc -lgcc -lgcc_eh -Wl,--end-group")
set(SQUARE_HOST libc CACHE STRING "")
