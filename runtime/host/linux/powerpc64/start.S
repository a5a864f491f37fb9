// The process entry of the release program on Linux 64-bit POWER (ELFv2): the kernel starts the
// program here and no hosted library runs before it. It finds the TOC from its own address,
// makes the least frame a call needs on a 16-byte aligned stack, runs the static constructors
// that the linker gathered, then main, which never returns: the run always ends by halt.

    .abiversion 2
    .text
    .globl _start
    .type _start, @function
_start:
    bcl 20, 31, 1f
1:  mflr 12
    addis 2, 12, (.TOC.-1b)@ha
    addi 2, 2, (.TOC.-1b)@l
    clrrdi 1, 1, 4
    li 0, 0
    stdu 0, -32(1)
    mtlr 0
    addis 14, 2, __init_array_start@toc@ha
    addi 14, 14, __init_array_start@toc@l
    addis 15, 2, __init_array_end@toc@ha
    addi 15, 15, __init_array_end@toc@l
2:  cmpld 14, 15
    bge 3f
    ld 12, 0(14)
    mtctr 12
    bctrl
    addi 14, 14, 8
    b 2b
3:  bl main
    nop
    trap
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
