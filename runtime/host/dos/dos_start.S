// The process entry of the MS-DOS program, a .COM file: DOS loads it at offset 100h with
// every segment register on its one segment. The compiled code is 32-bit code run in real
// mode, so the program needs an 80386; on an older processor this says so and ends with
// exit status 1. Otherwise it clears the uninitialised data, four bytes at a time and without
// the break stack, runs any static constructors and calls main, which never returns: the run
// always ends by halt.
    .section .text.start, "ax"
    .code16
    .globl _start
_start:
    // An 8086 keeps flag bits 12-15 set, a 286 in real mode keeps them clear; a 386 lets
    // them change.
    pushf
    pop %bx
    mov %bx, %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je 9f
    mov %bx, %ax
    or $0xF000, %ax
    push %ax
    popf
    pushf
    pop %ax
    push %bx
    popf
    and $0xF000, %ax
    jz 9f

    cld
    mov $__bss_start, %di
    mov $__bss_dwords, %cx
    xor %eax, %eax
    rep stosl
    movzwl %sp, %esp

    mov $__init_array_start, %si
1:  cmp $__init_array_end, %si
    jae 2f
    push %si
    calll *(%si)
    pop %si
    add $4, %si
    jmp 1b
2:  calll main
    mov $0x4C00, %ax
    int $0x21

9:  mov $square_old_processor, %dx
    mov $0x09, %ah
    int $0x21
    mov $0x4C01, %ax
    int $0x21
square_old_processor:
    .ascii "square needs an 80386 or later processor.\r\n$"

    .section .note.GNU-stack, "", @progbits
