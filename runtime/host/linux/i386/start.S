// The process entry on Linux i386: the stack aligned as a call expects, then the program's
// entry (entry.cpp).
    .text
    .globl _start
    .type _start, @function
_start:
    xor %ebp, %ebp
    and $-16, %esp
    call square_linux_entry
    ud2
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
