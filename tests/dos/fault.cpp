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
#include "runtime/host/dos/dos_calls.h"

#include <stdint.h>

extern "C" {
dos::FarPointer fault_old_int21; // DOS's own handler
uint16_t fault_target;           // function (AH, or AX for 44xx) whose request fails
uint16_t fault_nth;              // which of them, counted from 1
uint8_t fault_kind;              // 'E', 'C', 'B', or 0 for none
uint16_t fault_value;            // the DOS error, or the device error
uint8_t fault_action;     // decided for the request under way: 0 pass, 1 error, 2 critical, 3 break
uint8_t fault_hit;        // the request named came
uint8_t fault_trace[600]; // the functions of the run, in order (AH)
uint16_t fault_trace_length;
[[gnu::used]] uint16_t fault_exec_sp; // the stack pointer across the exec (named in asm below)
uint16_t fault_seen;                  // requests of the target function so far
uint8_t fault_device_header[18];      // what BP:SI points at for interrupt 24h: a block device
void fault_int21();                   // fault_int21.S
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

namespace {

using dos::call;
using dos::near;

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
    const uint16_t segment = dos::code_segment();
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
    return failed ? 0xFF00 | ax : call(0x4D00).ax & 0xFF;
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
    const dos::Registers created = call(0x3C00, 0, 0, near(trace_name));
    if (created.carry) return;
    call(0x4000, created.ax, length, near(text));
    call(0x3E00, created.ax);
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
    if (call(0x4A00, 0x1000).carry) dos::exit_with(251);
    fault_old_int21 = dos::get_vector(0x21);
    dos::set_vector(0x23, fault_int23);
    dos::set_vector(0x21, fault_int21);
    const uint16_t status = run_program();
    dos::set_vector(0x21, fault_old_int21);
    if (status > 0xFF) dos::exit_with(252);
    if (trace) write_trace();
    if (!trace && fault_hit == 0) dos::exit_with(250);
    dos::exit_with(static_cast<uint8_t>(status));
}
