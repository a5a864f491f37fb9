// The break-aware system call of the Linux host on 64-bit POWER, little-endian ELFv2 (Debian's
// ppc64el; waitable_call.h says what it does). The kernel answers a failure with the error
// number in r3 and the summary-overflow bit of CR0 set; this turns it into the program's
// negative error number, as linux_arch.h does.

#include "runtime/host/linux/waitable_call.h"

    .abiversion 2
    .text
    .globl square_waitable_syscall
    .hidden square_waitable_syscall
    .type square_waitable_syscall, @function
square_waitable_syscall:
0:  addis 2, 12, .TOC.-0b@ha
    addi 2, 2, .TOC.-0b@l
    .localentry square_waitable_syscall, . - 0b
    mr 0, 3
    mr 3, 4
    mr 4, 5
    mr 5, 6
    mr 6, 7
    addis 9, 2, square_break_pending@toc@ha
    addi 9, 9, square_break_pending@toc@l
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    lwz 9, 0(9)
    cmpwi 9, 0
    bne square_waitable_abandon
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    sc
    bnslr+
    neg 3, 3
    blr
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    li 3, SQUARE_GIVEN_UP
    blr
    .size square_waitable_syscall, . - square_waitable_syscall

    .section .note.GNU-stack, "", @progbits
