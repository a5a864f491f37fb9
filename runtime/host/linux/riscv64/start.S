// The process entry on Linux riscv64: the global pointer that the linker's relaxation counts
// on, no frame to return to, the stack aligned to 16 bytes, then the program's entry
// (entry.cpp).
    .text
    .globl _start
    .type _start, @function
_start:
    .option push
    .option norelax
    lla gp, __global_pointer$
    .option pop
    li s0, 0
    li ra, 0
    andi sp, sp, -16
    call square_linux_entry
    unimp
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
