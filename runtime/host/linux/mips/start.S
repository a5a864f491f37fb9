// The process entry on Linux MIPS (n64 and o32): the global pointer, the stack aligned to 16
// bytes with, for o32, the callee's argument area below it, then the program's entry
// (entry.cpp), called through t9 as the ABI asks. The addresses come from literals in the
// code, found through the return address of a branch.

#if _MIPS_SZPTR == 64
#define LOAD_POINTER ld
#define POINTER .dword
#define ADD_POINTER daddiu
#define POINTER_SIZE 8
#else
#define LOAD_POINTER lw
#define POINTER .word
#define ADD_POINTER addiu
#define POINTER_SIZE 4
#endif

    .text
    .set noreorder
    .globl __start
    .type __start, @function
    .ent __start
    .balign 8
__start:
    bal 1f                              // ra: the literals that follow
    nop
    POINTER _gp, square_linux_entry
1:  LOAD_POINTER $28, 0($31)            // gp
    LOAD_POINTER $25, POINTER_SIZE($31)
    li $8, -16
    and $29, $29, $8
    ADD_POINTER $29, $29, -32
    jalr $25
    nop
    break
    .end __start
    .size __start, . - __start

    .section .note.GNU-stack, "", @progbits
