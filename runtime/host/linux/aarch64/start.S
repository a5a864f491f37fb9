// The process entry of the release program on Linux aarch64: the kernel starts the program here
// with the stack aligned, and no hosted library runs before it. It runs the static
// constructors that the linker gathered, then main, which never returns.

    .text
    .globl _start
    .type _start, %function
_start:
    mov x29, #0
    mov x30, #0
    adrp x19, __init_array_start
    add x19, x19, :lo12:__init_array_start
    adrp x20, __init_array_end
    add x20, x20, :lo12:__init_array_end
1:  cmp x19, x20
    b.hs 2f
    ldr x1, [x19], #8
    blr x1
    b 1b
2:  bl main
    udf #0
    .size _start, . - _start

    .section .note.GNU-stack, "", %progbits
