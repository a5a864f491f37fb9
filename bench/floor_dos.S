// The MS-DOS floor: a .COM file that makes the same 15 interrupt 21h requests as SQUARE.COM on
// a normal run and nothing else: the break and critical-error vectors read, set and put back,
// the device query, the opens, one 128-byte read, the write and the closes.
    .code16
    .text
    .globl _start
_start:
    mov $0x3523, %ax
    int $0x21
    mov %bx, old23
    mov %es, old23 + 2
    mov $0x3524, %ax
    int $0x21
    mov %bx, old24
    mov %es, old24 + 2
    push %cs
    pop %es
    mov $0x2523, %ax
    mov $on_break, %dx
    int $0x21
    mov $0x2524, %ax
    mov $on_critical_error, %dx
    int $0x21
    mov $0x4400, %ax
    mov $1, %bx
    int $0x21

    mov $0x3D00, %ax
    mov $input, %dx
    int $0x21
    mov %ax, in
    mov $0x3C, %ah
    xor %cx, %cx
    mov $output, %dx
    int $0x21
    mov %ax, out
    mov $0x4400, %ax
    mov out, %bx
    int $0x21

    // The number: digits, and a sign anywhere, as the floor of Linux reads it.
    xor %si, %si            // value
    xor %di, %di            // negative
    mov $0x3F, %ah
    mov in, %bx
    mov $128, %cx
    mov $buffer, %dx
    int $0x21
    mov %ax, %cx
    jcxz 4f
    mov $buffer, %bx
2:  mov (%bx), %al
    cmp $'-', %al
    jne 3f
    inc %di
3:  sub $'0', %al
    cmp $9, %al
    ja 5f
    cbw
    imul $10, %si, %si
    add %ax, %si
5:  inc %bx
    loop 2b
4:  mov $0x3E, %ah
    mov in, %bx
    int $0x21

    mov %si, %ax
    test %di, %di
    jz 6f
    neg %ax
6:  imul %ax
    mov $digits_end, %di
    xor %si, %si            // negative
    test %ax, %ax
    jns 7f
    inc %si
    neg %ax
7:  mov $10, %bx
8:  xor %dx, %dx
    div %bx
    add $'0', %dl
    dec %di
    mov %dl, (%di)
    test %ax, %ax
    jnz 8b
    test %si, %si
    jz 9f
    dec %di
    movb $'-', (%di)
9:  mov $0x40, %ah
    mov out, %bx
    mov $digits_end, %cx
    sub %di, %cx
    mov %di, %dx
    int $0x21
    mov $0x3E, %ah
    mov out, %bx
    int $0x21

    push %ds
    mov $0x2523, %ax
    lds old23, %dx
    int $0x21
    pop %ds
    push %ds
    mov $0x2524, %ax
    lds old24, %dx
    int $0x21
    pop %ds
    mov $0x4C00, %ax
    int $0x21

on_break:
    iret
on_critical_error:
    mov $3, %al             // fail the request
    iret

input: .asciz "input.txt"
output: .asciz "output.txt"
    .balign 2
old23: .word 0, 0
old24: .word 0, 0
in: .word 0
out: .word 0
digits: .skip 8
digits_end:
buffer: .skip 128
