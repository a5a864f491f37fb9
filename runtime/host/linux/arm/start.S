// The process entry of the release program on Linux 32-bit ARM: the kernel starts the program
// here and no hosted library runs before it. It runs the static constructors that the linker
// gathered, then main, with the stack aligned to 8 bytes as a call expects; main never returns,
// since the run always ends by halt.

    .syntax unified
    .arm
    .text
    .globl _start
    .type _start, %function
_start:
    mov fp, #0
    mov lr, #0
    bic sp, sp, #7
    ldr r4, 3f
    ldr r5, 3f + 4
1:  cmp r4, r5
    bhs 2f
    ldr r3, [r4], #4
    blx r3
    b 1b
2:  bl main
    .inst 0xe7f000f0 // permanently undefined
3:  .word __init_array_start, __init_array_end
    .size _start, . - _start

    .section .note.GNU-stack, "", %progbits
