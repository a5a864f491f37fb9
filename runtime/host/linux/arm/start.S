// The process entry on Linux 32-bit ARM (ARM code, for armel and armhf alike): no frame to
// return to, the stack aligned to 8 bytes as the EABI asks, then the program's entry
// (entry.cpp).
    .syntax unified
    .arm
    .text
    .globl _start
    .type _start, %function
_start:
    mov fp, #0
    mov lr, #0
    bic sp, sp, #7
    bl square_linux_entry
    .inst 0xe7f000f0 // permanently undefined
    .size _start, . - _start

    .section .note.GNU-stack, "", %progbits
