// The break-aware system call of the Linux host on MIPS, for both ABIs Debian has: n64
// (mips64el) and o32 (mipsel); waitable_call.h says what it does. The kernel answers a
// failure with the error number in v0 and a3 set; this turns it into the program's negative
// error number, as linux_arch.h does. The flag's address comes from a literal in the code,
// found through the return address of a branch, so that the same code serves a static
// program and a position-independent one.

#include "runtime/host/linux/waitable_call.h"

#if _MIPS_SZPTR == 64
#define LOAD_POINTER ld
#define POINTER .dword
#define NEGATE dsubu
#else
#define LOAD_POINTER lw
#define POINTER .word
#define NEGATE subu
#endif

    .text
    .set noreorder
    .globl square_waitable_syscall
    .hidden square_waitable_syscall
    .type square_waitable_syscall, @function
    .ent square_waitable_syscall
    .balign 8
square_waitable_syscall:
    move $2, $4                     // v0: the number
    move $4, $5                     // a0..a3: the arguments
    move $5, $6
    move $6, $7
#if _MIPS_SZPTR == 64
    move $7, $8
#else
    lw $7, 16($sp)                  // o32: the fifth argument is on the caller's stack
#endif
    move $12, $31
    bal 1f                          // ra: the literal that follows, 8-aligned (8 instructions in)
    nop
    POINTER square_break_pending
1:  LOAD_POINTER $3, 0($31)
    move $31, $12
    .globl square_waitable_begin
    .hidden square_waitable_begin
square_waitable_begin:
    lw $3, 0($3)
    bnez $3, square_waitable_abandon
    nop
    .globl square_waitable_call
    .hidden square_waitable_call
square_waitable_call:
    syscall
    beqz $7, 3f
    nop
    NEGATE $2, $0, $2
3:  jr $31
    nop
    .globl square_waitable_abandon
    .hidden square_waitable_abandon
square_waitable_abandon:
    li $2, SQUARE_GIVEN_UP
    jr $31
    nop
    .end square_waitable_syscall
    .size square_waitable_syscall, . - square_waitable_syscall

    .section .note.GNU-stack, "", @progbits
