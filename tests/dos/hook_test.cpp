// A test program for the two MS-DOS hooks, which DOSBox never raises by itself: it invokes
// them as DOS would. The letter after the program's name picks the test.
//
//   HOOKTEST B   a keyboard break (interrupt 23h) between requests, with output pending: the
//                next request takes it; the run must end with exit status 255, no report, and
//                "pending" in HOOKOUT.TXT
//   HOOKTEST W   a keyboard break that DOS raises during the write of the pending output at
//                the close: the write is made and the break taken at its end, so again 255,
//                no report and "pending" in HOOKOUT.TXT
//   HOOKTEST C   a device failure "not ready" (interrupt 24h, device error 2), then a failed
//                open: the hook must answer "fail" and the open report 152
// Any other end (exit status 1 to 4) means the hook did not do its part.
#include "runtime/os_services.h"
#include "runtime/run_control.h"
#include "tests/dos/interrupt_vector.h"

extern "C" {
uint8_t hooktest_break_on_write; // the next write request raises interrupt 23h first
uint16_t hooktest_old_int21[2];  // offset and segment of DOS's own handler
void hooktest_int21();
}

// Interrupt 21h as the program sees it in test W: a write request (40h) raises interrupt 23h
// before DOS carries it out, as DOS does on a Ctrl-Break it meets in a request. The end of the
// program (4Ch) puts DOS's vector back first, since DOS itself does not.
asm(R"(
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
    .code16gcc
)");

namespace {

void hook_int21() {
    get_interrupt_vector(0x21, hooktest_old_int21);
    const uint16_t handler[2] = {near_code(hooktest_int21), code_segment()};
    set_interrupt_vector(0x21, handler);
}

void open_pending_output() {
    text::bind(rt::standard_output, "HOOKOUT.TXT");
    text::open_for_writing(rt::standard_output);
    rt::check_io({0, 0x0001});
    text::put_bytes(rt::standard_output, reinterpret_cast<const uint8_t*>("pending"), 7);
}

} // namespace

extern "C" int main() {
    rt::start_up();
    // The command tail in the program segment prefix: a length at 80h, then " B" or " C".
    char test;
    asm volatile("movb 0x82, %0" : "=q"(test));

    if (test == 'B') {
        open_pending_output();
        asm volatile("int $0x23" ::: "memory");
        os::is_character_device(1); // the next request
        rt::halt(1);
    }
    if (test == 'W') {
        open_pending_output();
        hook_int21();
        hooktest_break_on_write = 1;
        text::close(rt::standard_output);
        rt::halt(1);
    }
    if (test == 'C') {
        uint16_t action;
        asm volatile("int $0x24" : "=a"(action) : "a"(0), "D"(uint16_t{2}) : "memory");
        if ((action & 0xFF) != 3) rt::halt(2);
        text::bind(rt::standard_input, "MISSING.TXT");
        text::open_for_reading(rt::standard_input);
        rt::check_io({0, 0x000C});
        rt::halt(3);
    }
    rt::halt(4);
}
