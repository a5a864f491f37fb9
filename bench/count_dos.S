// COUNT.COM PROGRAM.COM: runs the .COM program named, in the current directory, one
// instruction at a time, and writes to standard output how many instructions it ran, from its
// first to its exit request, then a line of the interrupt 21h requests it made, in order: the
// AX of each, in hexadecimal (the first 64). Interrupt 21h requests are counted as the one
// instruction that makes them (DOS itself is not traced), so the count is the program's own
// work. It also writes PROFILE.BIN: for each of the first 4,096 bytes of the program's image,
// as 16-bit words, how many of those instructions started there.
//
// It loads the program without starting it (EXEC, AL=1), points the program's terminate
// address back here, and enters it with the trap flag set: the interrupt 1 handler counts.
    .code16
    .text
    .globl _start
_start:
    mov $stack_top, %sp
    mov $0x400, %bx                         // keep 16 KiB, this image: the program needs room
    mov $0x4A, %ah
    int $0x21

    // The name: the command tail, without blanks around it.
    mov $0x81, %si
1:  cmpb $' ', (%si)
    jne 2f
    inc %si
    jmp 1b
2:  mov %si, %dx
3:  cmpb $' ', (%si)
    jbe 4f
    inc %si
    jmp 3b
4:  movb $0, (%si)

    mov $0x3501, %ax
    int $0x21
    mov %bx, old_trap
    mov %es, old_trap + 2
    push %cs
    pop %es
    mov $0x2501, %ax
    mov %dx, %di
    mov $on_trap, %dx
    int $0x21
    mov %di, %dx

    mov %cs, block_tail + 2                 // an empty command tail, and FCBs, of our own
    mov %cs, block_fcb1 + 2
    mov %cs, block_fcb2 + 2
    mov $block, %bx
    mov $0x4B01, %ax
    int $0x21
    jc failed
    mov $0x62, %ah                          // the program's PSP, now the current one
    int $0x21
    mov %bx, %es
    mov %bx, program_segment                // a .COM runs in the segment of its PSP
    movw $done, %es:0x0A                    // its terminate address: back here
    mov %cs, %es:0x0C
    mov %sp, saved_sp

    cli
    mov %bx, %ds
    mov %bx, %es
    mov %cs:block_sssp + 2, %ss
    mov %cs:block_sssp, %sp
    pushw $0x0302                           // IF and TF
    pushw %cs:block_csip + 2
    pushw %cs:block_csip
    xor %ax, %ax
    iret

done:
    cli
    mov %cs, %ax
    mov %ax, %ss
    mov %ax, %ds
    mov %ax, %es
    mov saved_sp, %sp
    pushw $0x0202                           // the trap flag off
    popf
    push %ds
    mov $0x2501, %ax
    lds old_trap, %dx
    int $0x21
    pop %ds

    // The count in decimal, then CR LF.
    mov count, %ax
    mov count + 2, %dx
    mov $digits_end, %di
    mov $10, %cx
5:  mov %ax, %bx                            // dx:ax / 10, dividing the high word first
    mov %dx, %ax
    xor %dx, %dx
    div %cx
    xchg %ax, %bx
    div %cx
    add $'0', %dl
    dec %di
    mov %dl, (%di)
    mov %bx, %dx
    mov %ax, %si
    or %dx, %si
    jnz 5b
    mov $0x40, %ah
    mov $1, %bx
    mov $digits_end + 2, %cx
    sub %di, %cx
    mov %di, %dx
    int $0x21

    // The requests: four hexadecimal digits and a blank each, then CR LF.
    mov $requests, %si
    mov $line, %di
6:  cmp request_end, %si
    jae 9f
    lodsw
    mov $4, %cx
7:  rol $4, %ax
    mov %al, %bl
    and $0x0F, %bl
    add $'0', %bl
    cmp $'9', %bl
    jbe 8f
    add $'A' - '9' - 1, %bl
8:  mov %bl, (%di)
    inc %di
    loop 7b
    movb $' ', (%di)
    inc %di
    jmp 6b
9:  movw $0x0A0D, (%di)
    add $2, %di
    mov $0x40, %ah
    mov $1, %bx
    mov %di, %cx
    mov $line, %dx
    sub %dx, %cx
    int $0x21

    mov $0x3C, %ah                          // PROFILE.BIN
    xor %cx, %cx
    mov $profile_name, %dx
    int $0x21
    jc failed
    mov %ax, %bx
    mov $0x40, %ah
    mov $PROFILE_BYTES * 2, %cx
    mov $profile, %dx
    int $0x21
    jc failed
    mov $0x3E, %ah
    int $0x21
    mov $0x4C00, %ax
    int $0x21

failed:
    mov $0x4C02, %ax
    int $0x21

on_trap:
    addw $1, %cs:count
    adcw $0, %cs:count + 2
    // The instruction about to run, from the return address: an INT 21h (CD 21) is noted
    // with the AX it is made with.
    push %bp
    mov %sp, %bp
    push %ds
    push %si
    push %bx
    lds 2(%bp), %si
    mov %ds, %bx
    cmp %cs:program_segment, %bx
    jne 2f
    lea -0x100(%si), %bx
    cmp $PROFILE_BYTES, %bx
    jae 2f
    shl $1, %bx
    incw %cs:profile(%bx)
2:  cmpw $0x21CD, (%si)
    jne 1f
    mov %cs:request_end, %si
    cmp $requests_full, %si
    jae 1f
    mov %ax, %cs:(%si)
    addw $2, %cs:request_end
1:  pop %bx
    pop %si
    pop %ds
    pop %bp
    iret

    .set PROFILE_BYTES, 4096

    .balign 2
count: .word 0, 0
program_segment: .word 0
old_trap: .word 0, 0
saved_sp: .word 0
block: .word 0                              // the environment: the same as ours
block_tail: .word empty_tail, 0
block_fcb1: .word empty_fcb, 0
block_fcb2: .word empty_fcb, 0
block_sssp: .word 0, 0
block_csip: .word 0, 0
profile_name: .asciz "PROFILE.BIN"
empty_tail: .byte 0, 13
empty_fcb: .skip 16
digits: .skip 10
digits_end: .byte 13, 10
    .balign 2
request_end: .word requests
requests: .skip 128
requests_full:
line: .skip 64 * 5 + 2
    .balign 2
profile: .skip PROFILE_BYTES * 2
    .skip 512
stack_top:
end_of_image:
