// FAULT.COM's interrupt 21h hook: asks fault_decide what to do with each request, then
// passes it on, fails it with a DOS error, raises a critical error through the program's
// interrupt 24h handler, or raises a keyboard break (interrupt 23h) before passing it on.
    .code16
    .text
    .globl fault_int21
fault_int21:
    // The decision, on FAULT's own stack.
    push %ds
    push %es
    pushal
    mov %ss, %cs:fault_saved_ss
    mov %sp, %cs:fault_saved_sp
    mov %cs, %bx
    cli
    mov %bx, %ss
    mov $fault_stack_top, %sp
    sti
    mov %bx, %ds
    mov %bx, %es
    movzwl %sp, %esp
    movzwl %ax, %eax
    pushl %eax
    calll fault_decide
    addl $4, %esp
    mov %al, %cs:fault_action
    cli
    mov %cs:fault_saved_ss, %ss
    mov %cs:fault_saved_sp, %sp
    sti
    popal
    pop %es
    pop %ds

    cmpb $1, %cs:fault_action
    je 3f
    cmpb $2, %cs:fault_action
    je 4f
    cmpb $3, %cs:fault_action
    jne 1f
    int $0x23                      # a break: the handler returned, the request goes on
1:  ljmp *%cs:fault_old_int21

3:  mov %cs:fault_value, %ax       # carry with the DOS error
5:  push %bp
    mov %sp, %bp
    orw $1, 6(%bp)
    pop %bp
    iret

4:  push %ax                       # a critical error, as DOS raises it
    push %di
    push %bp
    push %si
    mov %ah, %al
    mov $0x3E, %ah                 # ignore, retry and fail allowed; the data area; a read
    cmp $0x40, %al
    jne 6f
    or $0x01, %ah                  # a write
6:  mov $2, %al                    # drive C:
    mov %cs:fault_value, %di
    mov %cs, %bp
    mov $fault_device_header, %si
    int $0x24
    pop %si
    pop %bp
    pop %di
    cmp $3, %al
    je 7f
    cmp $2, %al
    je 8f
    pop %ax                        # ignore or retry: the request goes on
    jmp 1b
7:  pop %ax                        # fail
    mov $83, %ax
    jmp 5b
8:  pop %ax                        # abort: the program ends
    mov $0x4CFF, %ax
    jmp 1b

    .globl fault_int23
fault_int23:
    iret

    .bss
fault_saved_ss: .skip 2
fault_saved_sp: .skip 2
    .balign 4
fault_stack: .skip 1024
fault_stack_top:
    .text

    .section .note.GNU-stack, "", @progbits
