// The break-aware system call of the Linux host on s390x (64-bit, big-endian: the number in
// r1, the arguments in r2-r5, svc 0; waitable_call.h says what it does).

#include "runtime/host/linux/waitable_call.h"

    .text
    .globl square_waitable_syscall
    .hidden square_waitable_syscall
    .type square_waitable_syscall, @function
square_waitable_syscall:
    lgr %r1, %r2
    lgr %r2, %r3
    lgr %r3, %r4
    lgr %r4, %r5
    lgr %r5, %r6
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    lrl %r0, square_break_pending
    ltr %r0, %r0
    jne square_waitable_abandon
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    svc 0
    br %r14
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    lghi %r2, SQUARE_GIVEN_UP
    br %r14
    .size square_waitable_syscall, . - square_waitable_syscall

    .section .note.GNU-stack, "", @progbits
