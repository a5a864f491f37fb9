// The process entry of the release program on Linux MIPS (n64 and o32): the kernel starts the
// program here and no hosted library runs before it. It sets the global pointer, runs the
// static constructors that the linker gathered, then main, each called through t9 as the ABI
// asks, with the stack aligned to 16 bytes and, for o32, the callee's argument area below it;
// main never returns, since the run always ends by halt. The addresses come from literals in
// the code, found through the return address of a branch.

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
    POINTER _gp, __init_array_start, __init_array_end, main
1:  move $17, $31
    LOAD_POINTER $28, 0($17)            // gp
    LOAD_POINTER $16, POINTER_SIZE($17)
    LOAD_POINTER $18, 2 * POINTER_SIZE($17)
    li $8, -16
    and $29, $29, $8
    ADD_POINTER $29, $29, -32
    move $31, $0
2:  sltu $8, $16, $18
    beqz $8, 3f
    nop
    LOAD_POINTER $25, 0($16)
    jalr $25
    ADD_POINTER $16, $16, POINTER_SIZE
    b 2b
    nop
3:  LOAD_POINTER $25, 3 * POINTER_SIZE($17)
    jalr $25
    nop
    break
    .end __start
    .size __start, . - __start

    .section .note.GNU-stack, "", @progbits
