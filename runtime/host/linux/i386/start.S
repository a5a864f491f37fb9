// The process entry on Linux i386: the kernel's fast entry looked for on the initial stack
// (kernel_entry.cpp), the stack aligned as a call expects, then the program's entry
// (entry.cpp).
    .text
    .globl _start
    .type _start, @function
_start:
    xor %ebp, %ebp
    mov %esp, %eax
    and $-16, %esp
    sub $12, %esp
    push %eax
    call square_find_kernel_entry
    add $16, %esp
    call square_linux_entry
    ud2
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
