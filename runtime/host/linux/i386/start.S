// The process entry of the release program on Linux i386: the kernel starts the program here
// and no hosted library runs before it. It runs the static constructors that the linker
// gathered, then main, with the stack aligned as a call expects (16 bytes, as the System V
// i386 ABI now asks); main never returns, since the run always ends by halt.

    .text
    .globl _start
    .type _start, @function
_start:
    xor %ebp, %ebp
    and $-16, %esp
    mov $__init_array_start, %ebx
1:  cmp $__init_array_end, %ebx
    jae 2f
    call *(%ebx)
    add $4, %ebx
    jmp 1b
2:  call main
    ud2
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
