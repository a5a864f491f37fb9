// Interrupt 21h as the program sees it in tests W and V. In W, a write request (40h) raises
// interrupt 23h before DOS carries it out, as DOS does on a Ctrl-Break it meets in a request.
// In V, the first character output (06h) compares the interrupt 23h and 24h vectors with the
// caller's. The end of the program (4Ch) puts DOS's vector back first, since DOS itself does
// not, and ends with status 5 when V found a vector that differed.
    .code16
    .text
    .globl hooktest_int21
hooktest_int21:
    cmp $0x06, %ah
    jne 3f
    cmpb $0, %cs:hooktest_check_vectors
    je 1f
    movb $0, %cs:hooktest_check_vectors
    push %ds
    push %si
    push %di
    push %cx
    xor %si, %si
    mov %si, %ds
    mov $0x8C, %si                  // the vectors of 23h and 24h, four words from 0000:008C
    mov $hooktest_caller_vectors, %di
    mov $4, %cx
4:
    mov (%si), %ax
    cmp %ax, %cs:(%di)
    je 5f
    movb $1, %cs:hooktest_vectors_wrong
5:
    add $2, %si
    add $2, %di
    loop 4b
    pop %cx
    pop %di
    pop %si
    pop %ds
    mov $0x06, %ah
    jmp 1f
3:
    cmp $0x4C, %ah
    jne 2f
    cmpb $0, %cs:hooktest_vectors_wrong
    je 6f
    mov $5, %al
6:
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
