// The break-aware system call of the Linux host on x86-64 (waitable_call.h says what it
// does), and the return from a signal handler.

#include "runtime/host/linux/waitable_call.h"

    .text
    .globl square_waitable_syscall
    .hidden square_waitable_syscall
    .type square_waitable_syscall, @function
square_waitable_syscall:
    mov %rdi, %rax
    mov %rsi, %rdi
    mov %rdx, %rsi
    mov %rcx, %rdx
    mov %r8, %r10
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    cmpl $0, square_break_pending(%rip)
    jne square_waitable_abandon
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    syscall
    ret
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    mov $SQUARE_GIVEN_UP, %rax
    ret
    .size square_waitable_syscall, . - square_waitable_syscall

// The signal frame is left through rt_sigreturn (15); the kernel's action names this as its
// restorer.
    .globl square_restore_signal_frame
    .hidden square_restore_signal_frame
    .type square_restore_signal_frame, @function
square_restore_signal_frame:
    mov $15, %eax
    syscall
    .size square_restore_signal_frame, . - square_restore_signal_frame

    .section .note.GNU-stack, "", @progbits
