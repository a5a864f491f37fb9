// The break-aware system call of the Linux host on riscv64 (waitable_call.h says what it
// does).

#include "runtime/host/linux/waitable_call.h"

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
    li a0, SQUARE_GIVEN_UP
    ret
    .size square_waitable_syscall, . - square_waitable_syscall

    .section .note.GNU-stack, "", @progbits
