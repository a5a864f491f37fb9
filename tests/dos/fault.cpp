// FAULT.COM: runs SQUARE.COM with one of its DOS requests made to fail, the way DOS itself
// fails a request, and ends with the program's exit status. Its command tail names the fault:
//
//   FAULT T              no fault; the requests of the run are listed in TRACE.TXT
//   FAULT FF N E code    the Nth request of function FF (hexadecimal; 4400 for the device
//                        query) returns carry with DOS error `code` (decimal)
//   FAULT FF N C code    ... meets a critical error: the program's interrupt 24h handler is
//                        called as DOS calls it, with device error `code` (hexadecimal), and
//                        its answer is honoured (ignore or retry: the request goes on; fail:
//                        carry with error 83; abort: the program ends)
//   FAULT FF N B         ... meets a keyboard break: interrupt 23h is called before the
//                        request, which then goes on (the handler returned)
//
// When the request named never comes, FAULT ends with status 250, so that a test expecting
// a fault cannot pass on a run that never met it. FAULT gives the program an interrupt 23h
// handler of its own that ignores the break, for the moments when the program's is not in.
#include "tests/dos/interrupt_vector.h"

#include <stdint.h>

extern "C" {
uint16_t fault_old_int21[2]; // offset and segment of DOS's own handler
uint16_t fault_target;       // function (AH, or AX for 44xx) whose request fails
uint16_t fault_nth;          // which of them, counted from 1
uint8_t fault_kind;          // 'E', 'C', 'B', or 0 for none
uint16_t fault_value;        // the DOS error, or the device error
uint8_t fault_action;     // decided for the request under way: 0 pass, 1 error, 2 critical, 3 break
uint8_t fault_hit;        // the request named came
uint8_t fault_trace[600]; // the functions of the run, in order (AH)
uint16_t fault_trace_length;
uint16_t fault_exec_sp;          // the stack pointer across the exec, which may lose it
uint16_t fault_seen;             // requests of the target function so far
uint8_t fault_device_header[18]; // what BP:SI points at for interrupt 24h: a block device
void fault_int21();
void fault_int23();
}

// Decides what happens to the request with function `ax`; called from the interrupt 21h hook
// on FAULT's own stack, with DS on FAULT's segment.
extern "C" uint8_t fault_decide(uint16_t ax) {
    const uint8_t function = static_cast<uint8_t>(ax >> 8);
    if (fault_trace_length < sizeof fault_trace) fault_trace[fault_trace_length++] = function;
    const uint16_t key = function == 0x44 ? ax : function;
    if (fault_kind == 0 || key != fault_target || ++fault_seen != fault_nth) return 0;
    fault_hit = 1;
    return fault_kind == 'E' ? 1 : fault_kind == 'C' ? 2 : 3;
}

asm(R"(
    .code16
    .text
    .globl fault_int21
fault_int21:
    # The decision, on FAULT's own stack.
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
    .code16gcc
)");

namespace {

struct Registers {
    uint16_t ax, bx, cx, dx;
    bool carry;
};

Registers dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r;
    asm volatile("int $0x21"
                 : "=@ccc"(r.carry), "=a"(r.ax), "=b"(r.bx), "=c"(r.cx), "=d"(r.dx)
                 : "a"(ax), "b"(bx), "c"(cx), "d"(dx)
                 : "memory");
    return r;
}

uint16_t near(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

[[noreturn]] void exit_with(uint8_t status) {
    for (;;)
        dos(static_cast<uint16_t>(0x4C00 | status));
}

// The command tail, at 80h in the program segment prefix, and a cursor over it.
const char* tail = reinterpret_cast<const char*>(0x81);

uint16_t number(int base) {
    while (*tail == ' ')
        ++tail;
    uint16_t value = 0;
    for (;; ++tail) {
        const char c = *tail;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : 99;
        if (digit >= base) return value;
        value = static_cast<uint16_t>(value * base + digit);
    }
}

char letter() {
    while (*tail == ' ')
        ++tail;
    return *tail++;
}

void set_vector(uint8_t vector, void (*handler)()) {
    const uint16_t at[2] = {near_code(handler), code_segment()};
    set_interrupt_vector(vector, at);
}

// The exec parameter block of function 4B00h.
struct ExecBlock {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
};
ExecBlock exec_block;
const char empty_tail[] = "\0\r";
const char program[] = "\\SQUARE.COM";
const char trace_name[] = "TRACE.TXT";

uint16_t run_program() {
    const uint16_t segment = code_segment();
    exec_block = {0, near(empty_tail), segment, 0x5C, segment, 0x6C, segment};
    uint16_t ax = 0x4B00, bx = near(&exec_block), dx = near(program);
    bool failed;
    // The exec keeps no register but CS and IP: everything else is put back or given up.
    asm volatile("push %%bp\n\t"
                 "mov %%sp, %%cs:fault_exec_sp\n\t"
                 "int $0x21\n\t"
                 "cli\n\t"
                 "mov %%cs, %%bp\n\t"
                 "mov %%bp, %%ss\n\t"
                 "mov %%bp, %%ds\n\t"
                 "mov %%bp, %%es\n\t"
                 "mov %%cs:fault_exec_sp, %%sp\n\t"
                 "sti\n\t"
                 "pop %%bp"
                 : "=@ccc"(failed), "+a"(ax), "+b"(bx), "+d"(dx)
                 :
                 : "cx", "si", "di", "memory");
    return failed ? 0xFF00 | ax : dos(0x4D00).ax & 0xFF;
}

void write_trace() {
    static char text[sizeof fault_trace * 3];
    uint16_t length = 0;
    for (uint16_t i = 0; i < fault_trace_length; ++i) {
        const uint8_t function = fault_trace[i];
        text[length++] = "0123456789ABCDEF"[function >> 4];
        text[length++] = "0123456789ABCDEF"[function & 0xF];
        text[length++] = ' ';
    }
    const Registers created = dos(0x3C00, 0, 0, near(trace_name));
    if (created.carry) return;
    dos(0x4000, created.ax, length, near(text));
    dos(0x3E00, created.ax);
}

} // namespace

extern "C" int main() {
    const char mode = letter();
    bool trace = mode == 'T' || mode == 't';
    if (!trace) {
        --tail;
        fault_target = number(16);
        fault_nth = number(10);
        fault_kind = static_cast<uint8_t>(letter() & ~0x20);
        if (fault_kind == 'E') fault_value = number(10);
        if (fault_kind == 'C') fault_value = number(16);
    }

    // A .COM file owns all memory: give back what FAULT does not need (64 KiB), so that the
    // program can be loaded.
    if (dos(0x4A00, 0x1000).carry) exit_with(251);
    get_interrupt_vector(0x21, fault_old_int21);
    set_vector(0x23, fault_int23);
    set_vector(0x21, fault_int21);
    const uint16_t status = run_program();
    set_interrupt_vector(0x21, fault_old_int21);
    if (status > 0xFF) exit_with(252);
    if (trace) write_trace();
    if (!trace && fault_hit == 0) exit_with(250);
    exit_with(static_cast<uint8_t>(status));
}
