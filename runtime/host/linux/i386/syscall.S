// The break-aware system call of the Linux host on i386 (waitable_call.h says what it does),
// and the return from a signal handler. At square_waitable_abandon the two saved registers are
// still on the stack, as at the call.

#include "runtime/host/linux/waitable_call.h"

    .text
    .globl square_waitable_syscall
    .hidden square_waitable_syscall
    .type square_waitable_syscall, @function
square_waitable_syscall:
    push %ebx
    push %esi
    mov 12(%esp), %eax
    mov 16(%esp), %ebx
    mov 20(%esp), %ecx
    mov 24(%esp), %edx
    mov 28(%esp), %esi
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    cmpl $0, square_break_pending
    jne square_waitable_abandon
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    int $0x80
    pop %esi
    pop %ebx
    ret
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    mov $SQUARE_GIVEN_UP, %eax
    pop %esi
    pop %ebx
    ret
    .size square_waitable_syscall, . - square_waitable_syscall

// The signal frame is left through rt_sigreturn (173); the kernel's action names this as its
// restorer.
    .globl square_restore_signal_frame
    .hidden square_restore_signal_frame
    .type square_restore_signal_frame, @function
square_restore_signal_frame:
    mov $173, %eax
    int $0x80
    .size square_restore_signal_frame, . - square_restore_signal_frame

    .section .note.GNU-stack, "", @progbits
