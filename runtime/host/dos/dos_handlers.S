// The interrupt handlers of the MS-DOS host: 24h (critical error) and 23h (keyboard break).
// The program is a .COM file: code, data and stack share one segment.
    .code16
    .text

// Interrupt 24h: DOS meets a device failure. Fail the request (AL = 3) and note why.
    .globl square_on_critical_error
square_on_critical_error:
    push %ds
    push %ax
    mov %cs, %ax
    mov %ax, %ds
    mov %di, %ax
    and $0x1F, %al
    mov %al, square_device_error
    movb $1, square_device_error_seen
    pop %ax
    pop %ds
    mov $3, %al
    iret

// Interrupt 23h: Ctrl-C or Ctrl-Break. In a request that a break gives up, run the program's
// break hook on the program's own stack; it returns only when the run is already ending, and
// DOS then goes on. Otherwise note the break and let DOS go on with the request.
    .globl square_on_keyboard_break
square_on_keyboard_break:
    cmpb $0, %cs:square_break_in_place
    jne 1f
    movb $1, %cs:square_break_pending // its low byte: it is only ever 0 or 1
    iret
1:
    cli
    mov %ss, %cs:square_break_saved_ss
    mov %sp, %cs:square_break_saved_sp
    push %ax
    mov %cs, %ax
    mov %ax, %ss
    pop %ax
    mov $square_break_stack_top, %sp
    sti
    pushal
    push %ds
    push %es
    mov %cs, %ax
    mov %ax, %ds
    mov %ax, %es
    movzwl %sp, %esp
    calll square_keyboard_break
    pop %es
    pop %ds
    popal
    cli
    mov %cs:square_break_saved_ss, %ss
    mov %cs:square_break_saved_sp, %sp
    sti
    iret

    .bss
square_break_saved_ss: .skip 2
square_break_saved_sp: .skip 2
    // A stack needs no clearing: the start-up leaves it out of what it clears.
    .section .break_stack, "aw", @nobits
    .balign 4
square_break_stack: .skip 1024
square_break_stack_top:
    .text

    .section .note.GNU-stack, "", @progbits
