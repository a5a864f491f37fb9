// The process entry of the release program on Linux x86-64: the kernel starts the program here
// and no hosted library runs before it. It runs the static constructors that the linker
// gathered (there are none in the program itself, but a build that adds one must not skip it),
// then main, with the stack aligned as a call expects; main never returns, since the run always
// ends by halt.

    .text
    .globl _start
    .type _start, @function
_start:
    xor %ebp, %ebp
    and $-16, %rsp
    lea __init_array_start(%rip), %rbx
1:  lea __init_array_end(%rip), %rax
    cmp %rax, %rbx
    jae 2f
    call *(%rbx)
    add $8, %rbx
    jmp 1b
2:  call main
    ud2
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
