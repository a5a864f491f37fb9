// The process entry on Linux aarch64: no frame to return to, then the program's entry
// (entry.cpp); the kernel hands over a 16-byte aligned stack.
    .text
    .globl _start
    .type _start, %function
_start:
    mov x29, #0
    mov x30, #0
    bl square_linux_entry
    udf #0
    .size _start, . - _start

    .section .note.GNU-stack, "", %progbits
