// Interrupt 21h as the program sees it in test W: a write request (40h) raises interrupt 23h
// before DOS carries it out, as DOS does on a Ctrl-Break it meets in a request. The end of the
// program (4Ch) puts DOS's vector back first, since DOS itself does not.
    .code16
    .text
    .globl hooktest_int21
hooktest_int21:
    cmp $0x4C, %ah
    jne 2f
    push %ds
    push %bx
    xor %bx, %bx
    mov %bx, %ds
    cli
    mov %cs:hooktest_old_int21, %bx
    mov %bx, 0x84
    mov %cs:hooktest_old_int21+2, %bx
    mov %bx, 0x86
    sti
    pop %bx
    pop %ds
    jmp 1f
2:
    cmpb $0, %cs:hooktest_break_on_write
    je 1f
    cmp $0x40, %ah
    jne 1f
    movb $0, %cs:hooktest_break_on_write
    int $0x23
1:
    ljmp *%cs:hooktest_old_int21

    .section .note.GNU-stack, "", @progbits
