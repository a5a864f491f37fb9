// The break-aware system call of the Linux host on i386 (waitable_call.h says what it does),
// the ways into the kernel that kernel_entry.h describes, and the return from a signal handler.
//
// A request enters the kernel through the kernel's fast entry when start-up found one it knows
// (kernel_entry.cpp), else through int $0x80 here. The break-aware call pushes the frame that
// the entry leaves by (ebp, edx, ecx and the address to return to) before its window, and jumps
// into the entry past the entry's own pushes: from square_waitable_begin to the entry's int
// $0x80, where the kernel makes an interrupted call again, the stack is the same, and
// square_waitable_abandon takes the frame down.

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
    push $square_waitable_made
    push %ecx
    push %edx
    push %ebp
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    cmpl $0, square_break_pending
    jne square_waitable_abandon
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    jmp *square_kernel_entry
    // The entry comes back here once the kernel has made the call.
    .globl square_waitable_made
    .hidden square_waitable_made
square_waitable_made:
    pop %esi
    pop %ebx
    ret
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    pop %ebp
    add $12, %esp
    mov $SQUARE_GIVEN_UP, %eax
    pop %esi
    pop %ebx
    ret
    .size square_waitable_syscall, . - square_waitable_syscall

// The program's own entries, for a kernel whose fast entry start-up did not take: the
// break-aware call's, which leaves by the frame that call pushed, and the plain call's, a whole
// call as the kernel's __kernel_vsyscall is.
    .type square_int80_entry, @function
square_int80_entry:
    int $0x80
    pop %ebp
    pop %edx
    pop %ecx
    ret
    .size square_int80_entry, . - square_int80_entry

    .type square_int80_call, @function
square_int80_call:
    int $0x80
    ret
    .size square_int80_call, . - square_int80_call

// The signal frame is left through rt_sigreturn (173); the kernel's action names this as its
// restorer.
    .globl square_restore_signal_frame
    .hidden square_restore_signal_frame
    .type square_restore_signal_frame, @function
square_restore_signal_frame:
    mov $173, %eax
    int $0x80
    .size square_restore_signal_frame, . - square_restore_signal_frame

    .data
    .p2align 2
    .globl square_kernel_entry, square_entry_restart, square_plain_entry
    .hidden square_kernel_entry, square_entry_restart, square_plain_entry
square_kernel_entry:
    .long square_int80_entry
square_entry_restart:
    .long square_int80_entry
square_plain_entry:
    .long square_int80_call

    .section .note.GNU-stack, "", @progbits
