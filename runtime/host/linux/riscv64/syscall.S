// The break-aware system call of the Linux host on riscv64. Until the system call instruction
// has run, a pending break makes the request give up before it starts, with -ECANCELED; the
// SIGINT handler moves an interrupted flow from anywhere between square_waitable_begin and
// square_waitable_call to square_waitable_abandon. The kernel leaves a call interrupted while
// waiting with -EINTR, past the instruction.
//
// long square_waitable_syscall(long number, long a, long b, long c, long d)

    .text
    .globl square_waitable_syscall
    .hidden square_waitable_syscall
    .type square_waitable_syscall, @function
square_waitable_syscall:
    mv a7, a0
    mv a0, a1
    mv a1, a2
    mv a2, a3
    mv a3, a4
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    lla t0, square_break_pending
    lw t0, 0(t0)
    bnez t0, square_waitable_abandon
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    ecall
    ret
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    li a0, -125
    ret
    .size square_waitable_syscall, . - square_waitable_syscall

    .section .note.GNU-stack, "", @progbits
