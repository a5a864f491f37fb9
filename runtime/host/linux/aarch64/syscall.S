// The break-aware system call of the Linux host on aarch64 (waitable_call.h says what it
// does).

#include "runtime/host/linux/waitable_call.h"

    .text
    .globl square_waitable_syscall
    .hidden square_waitable_syscall
    .type square_waitable_syscall, %function
square_waitable_syscall:
    mov x8, x0
    mov x0, x1
    mov x1, x2
    mov x2, x3
    mov x3, x4
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    adrp x9, square_break_pending
    ldr w9, [x9, :lo12:square_break_pending]
    cbnz w9, square_waitable_abandon
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    svc #0
    ret
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    mov x0, #SQUARE_GIVEN_UP
    ret
    .size square_waitable_syscall, . - square_waitable_syscall

    .section .note.GNU-stack, "", %progbits
