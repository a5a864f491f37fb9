// The process entry on Linux s390x: the register save area a call needs, with a null back
// chain, on an 8-byte aligned stack, then the program's entry (entry.cpp).
    .text
    .globl _start
    .type _start, @function
_start:
    lghi %r0, -8
    ngr %r15, %r0
    aghi %r15, -160
    xc 0(8, %r15), 0(%r15)
    brasl %r14, square_linux_entry
    .long 0 // not an instruction
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
