# Building the MS-DOS program: this machine's g++ makes 32-bit code that runs in real mode
# (-m16), GNU ld lays it out at offset 100h, and objcopy makes the flat .COM file.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
# -fomit-frame-pointer: for 32-bit x86 code at -Os, this g++ keeps a frame pointer in every
# function, which costs each call two instructions and the program their bytes.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none -fno-threadsafe-statics -mpreferred-stack-boundary=2 -fomit-frame-pointer -fdata-sections")
set(SQUARE_HOST dos CACHE STRING "")
# Linked through the compiler, so that link-time optimisation works across the whole program.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <LINK_FLAGS> -static -Wl,-m,elf_i386 -Wl,--build-id=none -Wl,--gc-sections -Wl,--no-warn-rwx-segments -Wl,-T,${CMAKE_CURRENT_LIST_DIR}/dos-com.ld -o <TARGET> <OBJECTS> -Wl,--start-group <LINK_LIBRARIES> -Wl,--end-group")
