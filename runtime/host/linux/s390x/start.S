// The process entry of the release program on Linux s390x: the kernel starts the program here
// and no hosted library runs before it. It makes the register save area a call needs, with a
// null back chain, runs the static constructors that the linker gathered, then main, which
// never returns: the run always ends by halt.

    .text
    .globl _start
    .type _start, @function
_start:
    lghi %r0, -8
    ngr %r15, %r0
    aghi %r15, -160
    xc 0(8, %r15), 0(%r15)
    larl %r10, __init_array_start
    larl %r11, __init_array_end
1:  clgr %r10, %r11
    jhe 2f
    lg %r1, 0(%r10)
    basr %r14, %r1
    aghi %r10, 8
    j 1b
2:  brasl %r14, main
    .long 0 // not an instruction
    .size _start, . - _start

    .section .note.GNU-stack, "", @progbits
