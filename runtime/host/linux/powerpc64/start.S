// The process entry on Linux 64-bit POWER (ELFv2): the TOC found from its own address, the
// least frame a call needs on a 16-byte aligned stack, then the program's entry (entry.cpp).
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
    bl square_linux_entry
    nop
    trap
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
