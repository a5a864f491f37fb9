// The process entry of the release program on Linux riscv64: the kernel starts the program
// here and no hosted library runs before it. It sets the global pointer that the linker's
// relaxation counts on, runs the static constructors that the linker gathered, then main,
// which never returns.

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
    lla s1, __init_array_start
    lla s2, __init_array_end
1:  bgeu s1, s2, 2f
    ld t0, 0(s1)
    addi s1, s1, 8
    jalr t0
    j 1b
2:  call main
    unimp
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
