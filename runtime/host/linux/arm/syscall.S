// The break-aware system call of the Linux host on 32-bit ARM (EABI: the number in r7, the
// arguments in r0-r3, svc 0; waitable_call.h says what it does), and the return from a signal
// handler. ARM code, which both armel (ARMv5TE) and armhf (ARMv7, whose C code is Thumb) run.
// At square_waitable_abandon the saved registers are still on the stack, as at the call.

#include "runtime/host/linux/waitable_call.h"

    .syntax unified
    .arm
    .text
    .globl square_waitable_syscall
    .hidden square_waitable_syscall
    .type square_waitable_syscall, %function
    .balign 4
square_waitable_syscall:
    push {r4, r7} // r7 is the caller's; r4 keeps the stack 8-byte aligned
    mov r7, r0
    mov r0, r1
    mov r1, r2
    mov r2, r3
    ldr r3, [sp, #8]
    ldr r12, 1f
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    ldr r12, [r12]
    cmp r12, #0
    bne square_waitable_abandon
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    svc #0
    pop {r4, r7}
    bx lr
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    mvn r0, #0 // SQUARE_GIVEN_UP, -4096, is no immediate of ARM code
    lsl r0, r0, #12
    pop {r4, r7}
    bx lr
1:  .word square_break_pending
    .size square_waitable_syscall, . - square_waitable_syscall

// The signal frame is left through rt_sigreturn (173); the kernel's action names this as its
// restorer.
    .globl square_restore_signal_frame
    .hidden square_restore_signal_frame
    .type square_restore_signal_frame, %function
square_restore_signal_frame:
    mov r7, #173
    svc #0
    .size square_restore_signal_frame, . - square_restore_signal_frame

    .section .note.GNU-stack, "", %progbits
